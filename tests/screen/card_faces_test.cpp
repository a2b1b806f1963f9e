// SPDX-License-Identifier: GPL-2.0-or-later
// Card faces, the card back, and the hands of the opening deal.
#include "cards/deck.h"
#include "screen/card_faces.h"
#include "screen/primitives.h"
#include "state/globals.h"
#include "tests/support/cards.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

using Faces = OnConsole;

// The thirteen faces as the player sees them, in clubs.
const char* const kClubFaces[13][5] = {
    {"A      ", "       ", "   ♣   ", "       ", "      A"},
    {"2  ♣   ", "       ", "       ", "       ", "   ♣  2"},
    {"3  ♣   ", "       ", "   ♣   ", "       ", "   ♣  3"},
    {"4♣   ♣ ", "       ", "       ", "       ", " ♣   ♣4"},
    {"5♣   ♣ ", "       ", "   ♣   ", "       ", " ♣   ♣5"},
    {"6♣   ♣ ", "       ", " ♣   ♣ ", "       ", " ♣   ♣6"},
    {"7♣   ♣ ", "   ♣   ", " ♣   ♣ ", "       ", " ♣   ♣7"},
    {"8♣   ♣ ", "   ♣   ", " ♣   ♣ ", "   ♣   ", " ♣   ♣8"},
    {"9♣   ♣ ", " ♣   ♣ ", "   ♣   ", " ♣   ♣ ", " ♣   ♣9"},
    {"10♣ ♣  ", " ♣   ♣ ", "  ♣ ♣  ", " ♣   ♣ ", "  ♣ ♣10"},
    {"J♣     ", "   ♣   ", "  ♣J♣  ", "   ♣   ", "     ♣J"},
    {"Q♣     ", "   ♣   ", "  ♣Q♣  ", "   ♣   ", "     ♣Q"},
    {"K♣     ", "   ♣   ", "  ♣K♣  ", "   ♣   ", "     ♣K"},
};

// The fill before each rank wipes the previous face, so no leftover can pass for part of the next.
// The vectors count from 0 and the screen from 1, so indexes 7 to 11 stand for rows 8 to 12.
TEST_F(Faces, EveryFaceCellByCell) {
  for (int rank = 1; rank <= 13; ++rank) {
    FillScreen(15, 1);
    DrawCardFace(C(rank, Clubs), 31, 8);
    std::vector<std::string> text(25), attrs(25);
    for (int k = 0; k < 5; ++k) {
      text[7 + k] = std::string(30, ' ') + kClubFaces[rank - 1][k];
      attrs[7 + k] = std::string(30, 'b') + "kkkkkkk";
    }
    EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, {{'b', 0x1F}, {'k', 0x70}}, 'b'})) << "rank " << rank;
    // Seven columns from 31 end at 37, so the cursor rests one past them, still on the card's
    // bottom row.
    EXPECT_EQ(CursorColumn(), 38);
    EXPECT_EQ(CursorRow(), 12);
  }
}

// DrawCardFace leaves the suit's colour, symbol and attribute in globals, and later drawing
// inherits them. The attribute is background 7 times 16 plus the colour: 4 gives 0x74, 0 gives
// 0x70.
TEST_F(Faces, SuitsSetTheSymbolAndTheColourThatStayCurrent) {
  struct Case {
    Suit suit;
    const char* glyph;
    int colour;
    std::uint8_t attribute;
  } cases[] = {{Hearts, "♥", 4, 0x74}, {Diamonds, "♦", 4, 0x74}, {Clubs, "♣", 0, 0x70}, {Spades, "♠", 0, 0x70}};
  for (const auto& c : cases) {
    DrawCardFace(C(8, c.suit), 1, 1);
    EXPECT_EQ(CardColour, c.colour);
    EXPECT_EQ(SuitText.size(), 1u);
    EXPECT_EQ(Text(Screen(), 1, 2, 2), c.glyph);
    // AttrAt takes column then row, while Text takes the row first. Column 4 of row 3 is blank on
    // an eight, so this checks the card's ground and not a symbol.
    EXPECT_EQ(AttrAt(Screen(), 4, 3), c.attribute);
    EXPECT_EQ(TextAttribute, c.attribute);
  }
}

TEST_F(Faces, TheBackIsAlwaysAtColumnTwentyRowsFifteenToNineteen) {
  FillScreen(15, 1);
  DrawCardBack();
  std::vector<std::string> text(25), attrs(25);
  for (int r = 15; r <= 19; ++r) {
    text[r - 1] = std::string(19, ' ') + (r % 2 ? "░§░§░§░" : "§░§░§░§");
    attrs[r - 1] = std::string(19, 'b') + "yyyyyyy";
  }
  EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, {{'b', 0x1F}, {'y', 0x1E}}, 'b'}));
}

// Each card row is placed anew at column 80, where one character fits and six run on to columns 1
// to 6 below. The bottom row starts on row 9 and so ends on row 10.
TEST_F(Faces, AFaceAtColumnEightyWrapsItsRows) {
  FillScreen(15, 1);
  DrawCardFace(C(2, Hearts), 80, 5);
  const ScreenImage s = Screen();
  EXPECT_EQ(Text(s, 5, 80, 80), "2");
  EXPECT_EQ(Text(s, 6, 1, 6), "  ♥   ");  // the rest of row 1 lands on the next row
  EXPECT_EQ(Text(s, 10, 1, 6), "  ♥  2");
}

// Order goes by card number, not rank: 3♥ is 2 and 2♠ is 40, so the three stands left of the two.
TEST_F(Faces, HandsShowInAscendingOrderWithTheDealersHigherCardHidden) {
  struct Case {
    Card first, second;  // as dealt
    Card left, hidden;
  } cases[] = {
      {C(2, Spades), C(3, Hearts), C(3, Hearts), C(2, Spades)},  // 40 and 2
      {C(1, Hearts), C(2, Diamonds), C(1, Hearts), C(2, Diamonds)},  // 13 and 14
      {C(1, Spades), C(13, Spades), C(13, Spades), C(1, Spades)},    // the ace is the highest
  };
  for (const auto& c : cases) {
    // Both hands get the same cards, so the player's open hand later serves as the reference for
    // the dealer's hidden card.
    LayOut({c.first, c.second}, {c.first, c.second}, {});
    const ScreenImage s = Screen();
    // The player's hand: lower card at 10, higher at 20.
    EXPECT_EQ(HoleCard, c.hidden);
    EXPECT_EQ(CharAt(s, 20, 15), 0xB0);  // the back
    EXPECT_EQ(CardX, 10);                // the dealer's hand drew only its first card face up
    // The expected hands are drawn over the same screen, so the dealt one had to be copied into s
    // first.
    FillScreen(15, 1);
    DrawCardFace(c.left, 10, 5);
    DrawCardFace(c.hidden, 20, 5);
    DrawCardFace(c.left, 10, 15);
    const ScreenImage want = Screen();
    for (int r = 5; r <= 9; ++r) EXPECT_EQ(Text(s, r, 10, 26), Text(want, r, 10, 26)) << int(c.first);
    for (int r = 15; r <= 19; ++r) EXPECT_EQ(Text(s, r, 10, 16), Text(want, r, 10, 16)) << int(c.first);
    // The repaint has removed the back, and the call takes no card, so what appears at column 20
    // comes from state kept since the deal.
    RevealHoleCard();
    EXPECT_EQ(Text(Screen(), 15, 20, 26), Text(want, 5, 20, 26));
  }
}

}  // namespace
}  // namespace pc::test
