// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/deals.h"

#include <stdexcept>

#include "cards/deck.h"
#include "cards/totals.h"
#include "console/console.h"
#include "state/globals.h"
#include "tests/support/scripted_device.h"

namespace pc::test {

TimeOfDay FindDeal(Device& device, const std::function<bool(const Opening&)>& wanted) {
  for (int hundredths = 0; hundredths < 360000; ++hundredths) {  // noon to one o'clock
    const TimeOfDay t{12, hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100};
    ScriptedDevice probe;
    probe.FixTimeOfDay(t);
    ConsoleStart(probe);
    ShuffleDeck(Deck, 52);
    DealOpeningHands(Hands, 2, 2);
    std::int16_t player = 0, dealer = 0;
    OpeningTotals(player, dealer);
    Opening o{player, dealer, player == 21 && (PlayerAce1 || PlayerAce2), {}};
    for (int i = 0; i < 12; ++i) o.nextValues[i] = CardValue(Deck[5 + i]);
    if (wanted(o)) {
      ConsoleStart(device);
      return t;
    }
  }
  throw std::runtime_error("no time of day deals that");
}

}  // namespace pc::test
