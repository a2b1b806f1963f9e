// SPDX-License-Identifier: GPL-2.0-or-later
// The shuffle, the deal, the opening screen and single draws.
#include <algorithm>
#include <numeric>

#include "cards/deck.h"
#include "cards/totals.h"
#include "screen/card_faces.h"
#include "screen/primitives.h"
#include "state/globals.h"
#include "tests/support/cards.h"
#include "tests/support/deals.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

using Deal = OnConsole;

// Exercises the shuffle, the opening deal and single draws through the game's globals and the
// fixture's scripted device. Each test sets the deck, position or time of day it needs, makes the
// call, then checks the globals and, where something is drawn, the screen's cells. Cards are the
// numbers 1 to 52, held in Deck from index 1, and DeckPos counts those already taken.
TEST_F(Deal, AShuffleIsAPermutationSeededByTheTimeOfDay) {
  dev.FixTimeOfDay({9, 30, 15, 42});
  DeckPos = 7;
  ShuffleDeck(Deck, 52);
  EXPECT_EQ(DeckPos, 0);
  DeckType sorted = Deck;
  // Slot 0 holds no card, so it is left out of the sort.
  std::sort(sorted.begin() + 1, sorted.end());
  for (int i = 1; i <= 52; ++i) EXPECT_EQ(sorted[i], i);
  const DeckType first = Deck;
  // This shuffle starts from an already shuffled deck, so an equal result shows that the old order
  // has no influence.
  ShuffleDeck(Deck, 52);
  EXPECT_EQ(Deck, first) << "the same time of day shuffles alike";
  dev.FixTimeOfDay({9, 30, 15, 43});
  ShuffleDeck(Deck, 52);
  EXPECT_NE(Deck, first);
}

TEST_F(Deal, ACountBelowOneLeavesTheDeckButResetsThePosition) {
  Deck.fill(7);
  DeckPos = 3;
  ShuffleDeck(Deck, 0);
  EXPECT_EQ(DeckPos, 0);
  EXPECT_EQ(Deck[1], 7);
  EXPECT_EQ(Deck[52], 7);
}

TEST_F(Deal, DealingAlternatesBetweenTheHands) {
  // Puts card k at Deck[k], so a card's number tells when it was dealt.
  std::iota(Deck.begin(), Deck.end(), 0);
  DeckPos = 0;
  // A leftover card, which the deal must clear: the loop below expects 50 in neither hand.
  Hands[1].Add(50);
  DealOpeningHands(Hands, 2, 2);
  EXPECT_EQ(DeckPos, 4);
  for (int k = 1; k <= 52; ++k) {
    EXPECT_EQ(Hands[1].Has(k), k == 1 || k == 3) << k;
    EXPECT_EQ(Hands[2].Has(k), k == 2 || k == 4) << k;
  }
}

TEST_F(Deal, TheOpeningScreen) {
  // A deal whose player's first card is the higher-numbered one, and whose
  // higher card is a heart or diamond, so that the dealer's label is red.
  dev.FixTimeOfDay(FindDeal(dev, [](const Opening&) {
    // Cards 1 to 26 are the red suits: (26 - 1) / 13 is 1, while (27 - 1) / 13 is 2.
    return Deck[1] > Deck[3] && (Deck[1] - 1) / 13 <= 1;
  }));
  PlayerName = "Al";
  FillScreen(15, 1);
  ShowOpeningDeal();
  EXPECT_EQ(DeckPos, 4);
  const ScreenImage s = Screen();
  EXPECT_EQ(Text(s, 3, 1, 6), "Al :  ");
  // Bright white (15) on blue (1), as FillScreen set it.
  EXPECT_EQ(AttrAt(s, 1, 3), 0x1F);
  EXPECT_EQ(Text(s, 14, 1, 10), "DEALER :  ");
  EXPECT_EQ(AttrAt(s, 1, 14), 0x74);  // the colours the player's higher card left
  EXPECT_EQ(CursorColumn(), 27);     // just right of the card back's last row
  EXPECT_EQ(CursorRow(), 19);
  // Shown in ascending order: the card dealt first (the higher) at column 20.
  ScreenImage want{};
  {
    // Draws the expected cards on a second device. The console must return to dev before scratch
    // goes out of scope.
    ScriptedDevice scratch;
    ConsoleStart(scratch);
    DrawCardFace(Deck[3], 10, 5);
    DrawCardFace(Deck[1], 20, 5);
    DrawCardFace(std::min(Deck[2], Deck[4]), 10, 15);
    DrawCardBack();
    want = Screen();
    ConsoleStart(dev);
  }
  for (int r = 5; r <= 9; ++r) EXPECT_EQ(Text(s, r, 10, 26), Text(want, r, 10, 26));
  for (int r = 15; r <= 19; ++r) EXPECT_EQ(Text(s, r, 10, 26), Text(want, r, 10, 26));
  EXPECT_EQ(HoleCard, std::max(Deck[2], Deck[4]));
}

TEST_F(Deal, LabelsForAnEmptyAndALongName) {
  // On 80 columns, 78 letters plus " : " make 81 characters and wrap by one; 126 make 129, still
  // within two rows.
  for (const std::string& name : {std::string(), std::string(78, 'n'), std::string(126, 'n')}) {
    struct {
      std::string name;
    } c{name};
    PlayerName = c.name;
    FillScreen(15, 1);
    ShowOpeningDeal();
    const ScreenImage s = Screen();
    const std::string label = c.name + " : ";
    std::string shown = Text(s, 3) + Text(s, 4);
    EXPECT_EQ(shown.substr(0, label.size()), label) << c.name.size();
    EXPECT_EQ(Text(s, 14, 1, 9), "DEALER : ") << c.name.size();
    EXPECT_EQ(Text(s, 5, 1, 9), std::string(9, ' ')) << "nothing of the label reaches the cards";
  }
}

TEST_F(Deal, DrawOneCardTakesTheNextCardAndDescribesIt) {
  Deck[5] = C(1, Diamonds);
  Deck[6] = C(12, Spades);
  // Four cards count as taken, so the next draw is Deck[5].
  DeckPos = 4;
  DrawOneCard(30, 5);
  EXPECT_EQ(DeckPos, 5);
  EXPECT_EQ(DrawnValue, 1);
  EXPECT_TRUE(DrawnAce);
  EXPECT_EQ(Text(Screen(), 5, 30, 36), "A      ");
  // A queen after an ace shows that DrawnAce is cleared again and that a face card counts 10.
  DrawOneCard(40, 15);
  EXPECT_EQ(DrawnValue, 10);
  EXPECT_FALSE(DrawnAce);
  EXPECT_EQ(Text(Screen(), 17, 40, 46), "  ♠Q♠  ");
}

}  // namespace
}  // namespace pc::test
