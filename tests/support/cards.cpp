// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/cards.h"

#include "cards/deck.h"
#include "cards/totals.h"
#include "console/console.h"
#include "screen/card_faces.h"
#include "screen/primitives.h"
#include "state/globals.h"

namespace pc::test {

// Stacks the global deck, deals from it and draws both hands, leaving the game's globals
// mid-round; player and dealer must each hold at least two cards.
void LayOut(std::initializer_list<Card> player, std::initializer_list<Card> dealer,
            std::vector<Card> draws) {
  Deck = DeckType{};
  Deck[1] = player.begin()[0];
  Deck[3] = player.begin()[1];
  Deck[2] = dealer.begin()[0];
  Deck[4] = dealer.begin()[1];
  // The first draw lands at 5, just past the four opening cards.
  for (std::size_t i = 0; i < draws.size(); ++i) Deck[5 + i] = draws[i];
  DeckPos = 0;
  DealOpeningHands(Hands, 2, 2);
  FillScreen(15, 1);
  ClearWindow();
  HideHoleCard = false;
  ShowHand(Hands[1], 5);
  // Still true on return.
  HideHoleCard = true;
  ShowHand(Hands[2], 15);
  OpeningTotals(PlayerTotal, DealerTotal);
}

}  // namespace pc::test
