// Cell looks: glyphs, colours and attributes as the terminal is asked for them.
#include "host/terminal_output.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace host {

// Checks how PC screen codes become terminal output: colour numbers, the palette a terminal can
// carry, the look of an attribute byte, glyphs, colour pairs and control strings without their
// delays. Most tests walk a table of inputs and expected results, while the PairTable tests depend
// on the order of their calls, since each request can use up a pair. This printer sits outside the
// unnamed namespace, beside CellLook, where GoogleTest finds it by argument lookup and uses it in
// failure messages.
void PrintTo(const CellLook& l, std::ostream* os) {
  *os << "fg " << l.foreground << " bg " << l.background << (l.bold ? " bold" : "") << (l.blink ? " blink" : "")
      << (l.reverse ? " reverse" : "");
}

namespace {

// The two orders swap the lowest bit and the third, and leave the brightness bit alone: blue 1
// becomes 4, cyan 3 becomes 6, and yellow 14 becomes 11.
TEST(AnsiColour, FollowsTheTerminalsOrderForAllSixteen) {
  // black blue green cyan red magenta brown grey, then their bright forms
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColour(pc), expected[pc]) << "PC colour " << pc;
}

// Sixteen foregrounds on eight backgrounds need 128 pairs, and pair 0 is reserved, so the full
// palette starts at 129. Eight colours need only one usable pair, hence 2. A terminal that reports
// no colours gets Mono whatever its counts say.
TEST(ChoosePalette, DependsOnColoursAndPairs) {
  struct Case {
    bool hasColours;
    int colours, pairs;
    Palette palette;
  };
  const Case cases[] = {
      {true, 256, 65536, Palette::Sixteen},
      {true, 16, 256, Palette::Sixteen},
      {true, 16, 129, Palette::Sixteen},
      {true, 16, 128, Palette::Eight},  // one short: pair 0 is not ours
      {true, 16, 64, Palette::Eight},
      {true, 8, 64, Palette::Eight},
      {true, 8, 2, Palette::Eight},
      {true, 8, 1, Palette::Mono},
      {true, 2, 64, Palette::Mono},
      {false, 0, 0, Palette::Mono},
      {false, 256, 65536, Palette::Mono},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChoosePalette(c.hasColours, c.colours, c.pairs), c.palette)
        << c.hasColours << " " << c.colours << " " << c.pairs;
}

// The low four bits are the foreground, the next three the background and the top bit blink. With
// eight colours a bright foreground becomes its dark form plus bold: in 0x1E, 14 maps to 11, shown
// as 3 and bold. In Mono the colours stay 7 on 0, and a background other than black turns into
// reverse.
TEST(LookOf, MapsTheAttributeByte) {
  struct Case {
    std::uint8_t attribute;
    Palette palette;
    CellLook look;
  };
  const Case cases[] = {
      // {fg, bg, bold, blink, reverse}
      {0x07, Palette::Sixteen, {7, 0, false, false, false}},
      {0x07, Palette::Eight, {7, 0, false, false, false}},
      {0x1E, Palette::Sixteen, {11, 4, false, false, false}},  // yellow on blue
      {0x1E, Palette::Eight, {3, 4, true, false, false}},
      {0x4F, Palette::Sixteen, {15, 1, false, false, false}},  // white on red
      {0x4F, Palette::Eight, {7, 1, true, false, false}},
      {0x62, Palette::Sixteen, {2, 3, false, false, false}},  // green on brown
      {0x08, Palette::Sixteen, {8, 0, false, false, false}},  // dark grey
      {0x08, Palette::Eight, {0, 0, true, false, false}},
      {0x8C, Palette::Sixteen, {9, 0, false, true, false}},  // blinking light red
      {0x8C, Palette::Eight, {1, 0, true, true, false}},
      {0xF0, Palette::Sixteen, {0, 7, false, true, false}},  // blink bit is not a bright background
      {0x00, Palette::Sixteen, {0, 0, false, false, false}},
      {0x07, Palette::Mono, {7, 0, false, false, false}},
      {0x70, Palette::Mono, {7, 0, false, false, true}},
      {0x1F, Palette::Mono, {7, 0, true, false, true}},
      {0x8F, Palette::Mono, {7, 0, true, true, false}},
  };
  for (const Case& c : cases) {
    // The attribute is widened to int because a uint8_t would print as a character.
    EXPECT_EQ(LookOf(c.attribute, c.palette), c.look)
        << "attribute " << int{c.attribute} << " palette " << static_cast<int>(c.palette);
  }
}

TEST(GlyphOf, ShowsEveryCodeAsItsGlyphAndTheBlankCodesAsSpaces) {
  EXPECT_EQ(GlyphOf(0), U' ');
  EXPECT_EQ(GlyphOf(255), U' ');
  EXPECT_EQ(GlyphOf(32), U' ');
  EXPECT_EQ(GlyphOf(1), U'\u263A');
  EXPECT_EQ(GlyphOf(3), U'\u2665');
  EXPECT_EQ(GlyphOf(4), U'\u2666');
  EXPECT_EQ(GlyphOf(5), U'\u2663');
  EXPECT_EQ(GlyphOf(6), U'\u2660');
  EXPECT_EQ(GlyphOf(21), U'\u00A7');
  EXPECT_EQ(GlyphOf(27), U'\u2190');
  EXPECT_EQ(GlyphOf('A'), U'A');
  EXPECT_EQ(GlyphOf(127), U'\u2302');
  EXPECT_EQ(GlyphOf(0xC9), U'\u2554');
  EXPECT_EQ(GlyphOf(0xDB), U'\u2588');
  // Only the two blank codes show as a space; every other glyph is seen.
  for (int code = 1; code < 255; ++code) {
    if (code == 32) continue;
    EXPECT_NE(GlyphOf(static_cast<std::uint8_t>(code)), U' ') << code;
  }
}

// The 16 by 8 combinations fill the table exactly. Numbers kept within 1 to 128 and a set of 128
// together prove that no two combinations share a pair.
TEST(PairTable, HandsOutEachCombinationOncePairsCountingFromOne) {
  PairTable table(128);
  std::set<int> numbers;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const PairTable::Pair first = table.For(fg, bg);
      EXPECT_TRUE(first.isNew);
      EXPECT_GE(first.number, 1);
      EXPECT_LE(first.number, 128);
      numbers.insert(first.number);
      const PairTable::Pair again = table.For(fg, bg);
      EXPECT_FALSE(again.isNew);
      EXPECT_EQ(again.number, first.number);
    }
  }
  EXPECT_EQ(numbers.size(), 128u);
}

// Two requests use up the table, so later ones are lent a pair: the background is kept and the
// foreground gives way, as yellow on blue gets white on blue.
TEST(PairTable, WhenFullLendsAPairWithTheSameBackground) {
  PairTable table(2);
  const int whiteOnBlue = table.For(7, 4).number;
  const int redOnBlack = table.For(1, 0).number;
  EXPECT_NE(whiteOnBlue, redOnBlack);

  const PairTable::Pair yellowOnBlue = table.For(11, 4);
  EXPECT_FALSE(yellowOnBlue.isNew);
  EXPECT_EQ(yellowOnBlue.number, whiteOnBlue);
  EXPECT_EQ(table.For(2, 0).number, redOnBlack);

  // With no matching background to lend, the test asks only for some valid number, not a
  // particular one.
  const PairTable::Pair onGreen = table.For(7, 2);  // no green background yet
  EXPECT_FALSE(onGreen.isNew);
  EXPECT_GE(onGreen.number, 1);
  EXPECT_LE(onGreen.number, 2);
}

TEST(PairTable, WithoutPairsUsesTheTerminalsOwn) {
  PairTable table(0);
  const PairTable::Pair p = table.For(7, 1);
  EXPECT_FALSE(p.isNew);
  EXPECT_EQ(p.number, 0);
}

// A delay is the whole run from "$<" to ">". A lone dollar sign or an unclosed "$<" is ordinary
// text and stays.
TEST(WithoutPadding, DropsDelaysAndKeepsTheRest) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\x1b[?25h", "\x1b[?25h"},
      {"\x1b[?5h$<100/>\x1b[?5l", "\x1b[?5h\x1b[?5l"},
      {"\x1b[H\x1b[2J$<50>", "\x1b[H\x1b[2J"},
      {"$<2*>x", "x"},
      {"cost $5", "cost $5"},
      {"open $<never closed", "open $<never closed"},
      {"", ""},
  };
  // PrintToString escapes the control characters, so a failure message cannot drive the terminal
  // it is shown on.
  for (const Case& c : cases) EXPECT_EQ(WithoutPadding(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace host
