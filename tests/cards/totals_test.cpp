// SPDX-License-Identifier: GPL-2.0-or-later
// Card values, opening totals with their ace flags, and soft aces.
#include <vector>

#include "cards/deck.h"
#include "cards/totals.h"
#include "state/globals.h"
#include "tests/support/cards.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

// Checks blackjack counting in stages: the value of one card, the total of the first two, and the
// running total as more are drawn. BothHold gives both sides the same pair; OpeningTotals then
// returns the totals through its arguments and leaves ace flags and soft-ace counts in globals.
// The drawing test continues from those, so the opening call must come first, and AdjustForAce
// then settles each new card.
TEST(CardValue, AcesCountOneAndCourtCardsTen) {
  struct Case {
    Card card;
    int value;
  } cases[] = {{C(1, Hearts), 1}, {C(2, Hearts), 2}, {C(9, Clubs), 9}, {C(10, Diamonds), 10},
               {C(11, Spades), 10}, {C(12, Hearts), 10}, {C(13, Clubs), 10}, {C(1, Spades), 1}};
  for (const auto& c : cases) EXPECT_EQ(CardValue(c.card), c.value) << int(c.card);
  // An ace has the highest code of its suit, 13 for hearts and 39 for clubs, so the ace of spades
  // is 52 and the ten of hearts 9.
  EXPECT_EQ(C(1, Spades), 52);
  EXPECT_EQ(C(10, Hearts), 9);
}

using Totals = OnConsole;

// Both sides hold the same two cards.
void BothHold(Card a, Card b) {
  Hands[1] = Hand{};
  Hands[1].Add(a);
  Hands[1].Add(b);
  Hands[2] = Hands[1];
}

// The flags follow the order of the card codes, not of dealing, so king 38 and ace 39 set the
// second flag. Two aces set both flags, yet only one counts eleven: 11 + 1 = 12, one soft ace.
TEST_F(Totals, OpeningTotalsPromoteOneAce) {
  struct Case {
    Card a, b;
    int total;
    bool ace1, ace2;
    int soft;
  } cases[] = {
      {C(1, Hearts), C(1, Spades), 12, true, true, 1},
      {C(1, Clubs), C(13, Clubs), 21, false, true, 1},       // ace 39, king 38: the king is lower
      {C(10, Hearts), C(1, Hearts), 21, false, true, 1},     // 9 and 13
      {C(1, Hearts), C(10, Diamonds), 21, true, false, 1},   // 13 and 22
      {C(1, Hearts), C(5, Diamonds), 16, true, false, 1},
      {C(9, Hearts), C(7, Spades), 16, false, false, 0},
      {C(2, Hearts), C(2, Spades), 4, false, false, 0},
  };
  for (const auto& c : cases) {
    BothHold(c.a, c.b);
    std::int16_t player = 0, dealer = 0;
    OpeningTotals(player, dealer);
    EXPECT_EQ(player, c.total) << int(c.a) << "+" << int(c.b);
    EXPECT_EQ(dealer, c.total);
    EXPECT_EQ(PlayerAce1, c.ace1) << int(c.a) << "+" << int(c.b);
    EXPECT_EQ(PlayerAce2, c.ace2) << int(c.a) << "+" << int(c.b);
    EXPECT_EQ(DealerAce1, c.ace1);
    EXPECT_EQ(DealerAce2, c.ace2);
    EXPECT_EQ(PlayerSoftAces, c.soft);
    EXPECT_EQ(DealerSoftAces, c.soft);
  }
}

TEST_F(Totals, RunningTotalsAfterEachCard) {
  struct Step {
    int value;
    int running, soft;
  };
  struct Case {
    const char* name;
    Card a, b;
    std::vector<Step> draws;
  } cases[] = {
      {"soft 16 then a king, then a 6", C(1, Hearts), C(5, Clubs), {{10, 16, 0}, {6, 22, 0}}},
      {"11 and an ace stays hard", C(5, Hearts), C(6, Clubs), {{1, 12, 0}}},
      {"5, an ace, then a 9", C(2, Hearts), C(3, Clubs), {{1, 16, 1}, {9, 15, 0}}},
      {"a second ace counts one", C(4, Hearts), C(3, Clubs), {{1, 18, 1}, {1, 19, 1}}},
      {"16 and an ace makes 17", C(9, Hearts), C(7, Clubs), {{1, 17, 0}}},
      {"soft 17 keeps its ace", C(1, Hearts), C(6, Clubs), {{3, 20, 1}, {5, 15, 0}}},
  };
  for (const auto& c : cases) {
    BothHold(c.a, c.b);
    std::int16_t running = 0, dealer = 0;
    OpeningTotals(running, dealer);
    for (const Step& s : c.draws) {
      DrawnValue = static_cast<std::int16_t>(s.value);
      DrawnAce = s.value == 1;
      // A drawn ace is added as 1 and AdjustForAce corrects the sum. Ace and 5 open at 16; a king
      // makes 26, so the ace falls back to 1, leaving 16 and no soft ace.
      running = static_cast<std::int16_t>(running + s.value);
      AdjustForAce(running, PlayerSoftAces);
      EXPECT_EQ(running, s.running) << c.name;
      EXPECT_EQ(PlayerSoftAces, s.soft) << c.name;
    }
  }
}

}  // namespace
}  // namespace pc::test
