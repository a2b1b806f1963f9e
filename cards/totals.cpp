// SPDX-License-Identifier: GPL-2.0-or-later
#include "cards/totals.h"

#include "state/globals.h"

std::int16_t CardValue(Card card) {
  const int face = card % 13 + 1;
  return static_cast<std::int16_t>(face > 10 ? 10 : face);
}

namespace {

void TwoCardTotal(const Hand& hand, std::int16_t& total, bool& ace1, bool& ace2,
                  std::int16_t& softAces) {
  ace1 = false;
  ace2 = false;
  total = 0;
  int seen = 0;
  for (int k = 1; k <= 52 && seen < 2; ++k) {
    if (!hand.Has(k)) continue;
    const std::int16_t value = CardValue(static_cast<Card>(k));
    (seen == 0 ? ace1 : ace2) = value == 1;
    total = static_cast<std::int16_t>(total + value);
    ++seen;
  }
  softAces = 0;
  for (bool ace : {ace1, ace2}) {
    if (ace && total + 10 <= 21) {
      total = static_cast<std::int16_t>(total + 10);
      ++softAces;
    }
  }
}

}  // namespace

void OpeningTotals(std::int16_t& playerTotal, std::int16_t& dealerTotal) {
  TwoCardTotal(Hands[1], playerTotal, PlayerAce1, PlayerAce2, PlayerSoftAces);
  TwoCardTotal(Hands[2], dealerTotal, DealerAce1, DealerAce2, DealerSoftAces);
}

void AdjustForAce(std::int16_t& running, std::int16_t& softAces) {
  if (DrawnAce && running + 10 <= 21) {
    running = static_cast<std::int16_t>(running + 10);
    ++softAces;
  }
  // One soft ace is always enough to come back to 21 or less.
  if (running > 21 && softAces > 0) {
    running = static_cast<std::int16_t>(running - 10);
    --softAces;
  }
}
