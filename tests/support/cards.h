// SPDX-License-Identifier: GPL-2.0-or-later
// Cards by rank and suit, for tests that lay out their own deals.
#pragma once

#include <initializer_list>
#include <vector>

#include "state/types.h"

namespace pc::test {

enum Suit { Hearts, Diamonds, Clubs, Spades };

// Rank 1 the ace, 2..10 the pips, 11 jack, 12 queen, 13 king.
constexpr Card C(int rank, Suit suit) {
  return static_cast<Card>(suit * 13 + (rank == 1 ? 13 : rank - 1));
}

// Puts the opening cards where the deal takes them from (the player's at 1
// and 3, the dealer's at 2 and 4) and the cards to draw behind them, deals,
// and shows both hands on the blue table as the game does.
void LayOut(std::initializer_list<Card> player, std::initializer_list<Card> dealer,
            std::vector<Card> draws);

}  // namespace pc::test
