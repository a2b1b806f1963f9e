// SPDX-License-Identifier: GPL-2.0-or-later
// Positioned text, whole-screen fills, cursor shapes and BIOS key words.
#include "console/keys.h"
#include "screen/primitives.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

using Primitives = OnConsole;

TEST_F(Primitives, WriteAtLeavesTheCursorBehindAndTheColoursSet) {
  WriteAt("Hello", 10, 3, 14, 1);
  EXPECT_EQ(Text(Screen(), 3, 10, 14), "Hello");
  EXPECT_EQ(AttrAt(Screen(), 12, 3), 0x1E);
  EXPECT_EQ(CursorColumn(), 15);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(TextAttribute, 0x1E);
}

// A negative colour counts as 0 on its own side and leaves the other as given: -1 on 4 is 0x40.
// 143 is 128 + 15, which carries the blink bit, so with background 15 all eight bits are set.
TEST_F(Primitives, NegativeColoursWriteInBlack) {
  struct Case {
    int fg, bg;
    std::uint8_t attribute;
  } cases[] = {{-1, 4, 0x40}, {15, -3, 0x0F}, {-7, -7, 0x00}, {143, 15, 0xFF}};
  for (const auto& c : cases) {
    WriteAt("x", 1, 1, c.fg, c.bg);
    EXPECT_EQ(AttrAt(Screen(), 1, 1), c.attribute) << c.fg << " on " << c.bg;
  }
}

// One bad coordinate voids the whole move: column 3 is valid in the second call, yet "cd" follows
// "ab" at column 7. The colours are still applied.
TEST_F(Primitives, APositionOffTheScreenWritesWhereTheCursorStands) {
  MoveCursor(5, 7);
  WriteAt("ab", 81, 3, 15, 4);
  EXPECT_EQ(Text(Screen(), 7, 5, 6), "ab");
  EXPECT_EQ(AttrAt(Screen(), 5, 7), 0x4F);
  WriteAt("cd", 3, 26, 15, 4);
  EXPECT_EQ(Text(Screen(), 7, 7, 8), "cd");
}

// Writing the 80th character already moves the cursor to the next row. On row 25 that scrolls the
// screen, so the text ends up on row 24. "top" is written beforehand to show row 1 being lost.
TEST_F(Primitives, EightyCharactersWrapAndOnTheLastRowScroll) {
  WriteAt(std::string(80, 'a'), 1, 10, 7, 0);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 11);
  WriteAt("top", 1, 1, 7, 0);
  WriteAt(std::string(80, 'z'), 1, 25, 15, 4);
  const ScreenImage s = Screen();
  EXPECT_EQ(Text(s, 24), std::string(80, 'z'));
  EXPECT_EQ(Text(s, 25), std::string(80, ' '));
  EXPECT_EQ(AttrAt(s, 40, 25), 0x4F);  // the new row is blank in the pair
  EXPECT_EQ(Text(s, 1, 1, 3), "   ");  // row 1 scrolled away
  EXPECT_EQ(CursorRow(), 25);
}

// Uncut, "bcd" would stand on row 6 and leave the cursor at column 4.
TEST_F(Primitives, LongerTextsAreCutToEightyCharacters) {
  WriteAt(std::string(80, 'a') + "bcd", 1, 5, 7, 0);
  EXPECT_EQ(Text(Screen(), 6, 1, 3), "   ");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 6);
}

TEST_F(Primitives, FillScreenPaintsEverythingAndLeavesItsColoursForAClear) {
  WriteAt("junk", 30, 12, 7, 0);
  FillScreen(4, 4);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(TextAttribute, 0x44);
  // ClearWindow takes no colours and blanks with the current attribute, so the screen turns 0x44
  // only because FillScreen left that value behind.
  ClearWindow();
  EXPECT_TRUE(Matches(Screen(), Picture{{}, {""}, {{'r', 0x44}}, 'r'}));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

// The high byte is the cursor's first scan line and the low byte its last: 0x0607 is an underline.
// Bit 0x20 in the high byte hides the cursor.
TEST_F(Primitives, CursorShapesSetTheBiosWords) {
  struct Case {
    int mode;
    std::uint16_t word;
  } cases[] = {{CursorBlock, 0x0107}, {CursorHidden, 0x2001}, {CursorNormal, 0x0607}};
  for (const auto& c : cases) {
    SetCursorShape(c.mode);
    EXPECT_EQ(BiosCursorType(), c.word) << c.mode;
  }
  // Setting the block first makes the check tell: mode 2 must leave the word alone, and falling
  // back to the normal shape would give 0x0607.
  SetCursorShape(CursorBlock);
  SetCursorShape(2);
  EXPECT_EQ(BiosCursorType(), 0x0107);
}

// The high byte names the key and the low byte the character, so 'a' and 'A' share 0x1E, and '1'
// and '!' share 0x02. Character 130 has no key here and gets scan code 0.
TEST_F(Primitives, BiosKeyWordsCarryTheScanCode) {
  struct Case {
    std::uint8_t ch;
    std::uint16_t word;
  } cases[] = {{'\r', 0x1C0D}, {27, 0x011B}, {8, 0x0E08}, {'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231},
               {'!', 0x0221}, {' ', 0x3920}, {3, 0x2E03}, {'z', 0x2C7A}, {'\\', 0x2B5C}, {'/', 0x352F},
               {'"', 0x2822}, {130, 0x0082}};
  for (const auto& c : cases) dev.Press(KeyWordForChar(c.ch));
  dev.Press(key::Up);
  for (const auto& c : cases) EXPECT_EQ(ReadBiosKey(), c.word) << int(c.ch);
  EXPECT_EQ(ReadBiosKey() & 0xFF, 0);
}

// '`' and '{' are the direct neighbours of 'a' and 'z' in ASCII, so they catch a range that is one
// too wide at either end.
TEST(UpCase, FoldsOnlyLowerCaseLetters) {
  EXPECT_EQ(UpCase('a'), 'A');
  EXPECT_EQ(UpCase('z'), 'Z');
  EXPECT_EQ(UpCase('N'), 'N');
  EXPECT_EQ(UpCase(130), 130);  // é stays
  EXPECT_EQ(UpCase('{'), '{');
  EXPECT_EQ(UpCase('`'), '`');
}

}  // namespace
}  // namespace pc::test
