// SPDX-License-Identifier: GPL-2.0-or-later
// The TOP TEN window, read back from the file.
#include "scores/scores.h"
#include "scores/top_ten.h"
#include "state/globals.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch.h"
#include "windows/windows.h"

namespace pc::test {
namespace {

// `first` followed by filler records, ten in all.
Bytes TenStartingWith(Bytes first) {
  while (first.size() < 120) first += RecordBytes("x", 1);
  // Records take 12 bytes, so three given records (36 bytes) gain seven fillers to reach 120;
  // input already at 120 bytes or more comes back unchanged.
  return first;
}

class TopTen : public OnConsoleWithWindows {
 protected:
  ScratchDir scratch;
};

TEST_F(TopTen, TenLinesWithLabelsNamesAndScores) {
  // NEG (-20) stands before NINE (9) here and in the expected lines: the window follows file order
  // without sorting. ELEVEN lies past the tenth line.
  WriteFile("High_Scr.DAT", Records({{"MAXIMUM ", 32767}, {"BIG     ", 12000}, {"JOHN    ", 1000},
                                     {"D", 500}, {"E", 99}, {"F", 5}, {"ZERO", 0}, {"NEG", -20},
                                     {"NINE", 9}, {"TEN", -32768}, {"ELEVEN", 7}}));
  ShowTopTen();
  const ScreenImage s = Screen();
  struct Line {
    // Place n is drawn on row 3 + 2n, so place 1 is on row 5 and place 10 on row 23.
    int row;
    const char* text;  // screen columns 19 to 61
  } lines[] = {
      {5, "       1.)  MAXIMUM            32767"},  {7, "       2.)  BIG                12000"},
      {9, "       3.)  JOHN                1000"},   {11, "       4.)  D                  500"},
      {13, "       5.)  E                  99"},     {15, "       6.)  F                  5"},
      {17, "       7.)  ZERO               0"},      {19, "       8.)  NEG                -20"},
      {21, "       9.)  NINE               9"},      {23, "      10.)  TEN                -32768"},
  };
  for (const auto& l : lines) {
    std::string want = l.text;
    // Columns 19 to 61 inclusive make 43 characters. An expected text must not be longer, or the
    // unsigned subtraction wraps around.
    want += std::string(43 - want.size(), ' ');
    EXPECT_EQ(Text(s, l.row, 19, 61), want) << "row " << l.row;
    // AttrAt takes the column before the row, while Text takes the row first.
    EXPECT_EQ(AttrAt(s, 30, l.row), 0x4F);
  }
  EXPECT_EQ(Text(s, 2, 32, 47), " TOP TEN SCORES ");
  EXPECT_EQ(AttrAt(s, 1, 1), 0x0F) << "white on black around the window";
  EXPECT_EQ(WinLevel, 1) << "the window stays open";
}

TEST_F(TopTen, JohnAtPlaceThreeSitsInItsColumns) {
  WriteFile("High_Scr.DAT", TenStartingWith(Records({{"A", 3}, {"B", 2}, {"JOHN    ", 1000}})));
  ShowTopTen();
  const ScreenImage s = Screen();
  EXPECT_EQ(Text(s, 9, 26, 28), "3.)");
  EXPECT_EQ(Text(s, 9, 31, 38), "JOHN    ");
  EXPECT_EQ(Text(s, 9, 51, 54), "1000");
}

TEST_F(TopTen, ABackspaceInANameOverwritesTheCharacterBefore) {
  // A lands in column 31 and B in 32; the backspace steps back to 32, where C replaces B, leaving
  // 33 blank.
  WriteFile("High_Scr.DAT", TenStartingWith(Records({{"AB\bC", 10}})));
  ShowTopTen();
  EXPECT_EQ(Text(Screen(), 5, 31, 33), "AC ");
}

TEST_F(TopTen, ADamagedNameShowsNineCharacters) {
  Bytes first = RecordBytes("ABCDEFGHI", 10);
  // Byte 0 is the name's length. 77 exceeds the nine characters stored, so columns 31 to 39 are
  // filled and column 40 must stay blank.
  first[0] = 77;
  WriteFile("High_Scr.DAT", TenStartingWith(first));
  ShowTopTen();
  EXPECT_EQ(Text(Screen(), 5, 31, 40), "ABCDEFGHI ");
}

TEST_F(TopTen, AShortFileFailsAtTheFirstMissingRecord) {
  WriteFile("High_Scr.DAT", Records({{"ONE", 5}, {"TWO", 4}, {"THREE", 3}}));
  // The failure comes at the fourth record, after the third line has already been drawn on row 9.
  EXPECT_EQ(ExitOf(ShowTopTen).code, 100);
  EXPECT_EQ(Text(Screen(), 9, 26, 35), "3.)  THREE") << "the lines before it are shown";
}

}  // namespace
}  // namespace pc::test
