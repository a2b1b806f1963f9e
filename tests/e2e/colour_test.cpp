// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's own colours on a terminal that can show any: the real game's
// screen, read back through the emulator, in the adapter's exact RGB values.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/e2e/pty_game.h"

namespace e2e {
namespace {

constexpr int kRgbRed = 0xAA0000, kRgbBlue = 0x0000AA, kRgbGrey = 0xAAAAAA, kRgbBlack = 0x000000;
constexpr int kRgbWhite = 0xFFFFFF, kRgbYellow = 0xFFFF55;

std::string Hex(int rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return rgb < 0 ? std::string("a palette colour") : std::string(text);
}

// Every cell of the run in exactly these RGB values; a foreground of -1 is
// not looked at.
testing::AssertionResult InRgb(const PtyGame& game, int column, int row, int length, int fg, int bg) {
  for (int c = column; c < column + length; ++c) {
    const ScreenCell cell = game.Cell(c, row);
    if ((fg >= 0 && cell.fgRgb != fg) || cell.bgRgb != bg) {
      return testing::AssertionFailure() << "column " << c << ", row " << row << " (\"" << cell.text << "\") is "
                                         << Hex(cell.fgRgb) << " on " << Hex(cell.bgRgb) << "; expected "
                                         << (fg >= 0 ? Hex(fg) : "any") << " on " << Hex(bg) << "\n"
                                         << game.Dump();
    }
  }
  return testing::AssertionSuccess();
}

PtyOptions DirectColour() {
  PtyOptions options;
  options.environment = {{"COLORTERM", "truecolor"}};
  return options;
}

TEST(DirectColour, TheTitleInThePcsOwnRgb) {
  PtyGame game(DirectColour());
  game.Start();
  ASSERT_TRUE(game.WaitForTextAt("B L A C K J A C K", 31, 7, kPastTheTitle));
  EXPECT_TRUE(InRgb(game, 31, 7, 17, kRgbWhite, kRgbRed));
  EXPECT_TRUE(InRgb(game, 1, 1, 80, kRgbWhite, kRgbRed) || InRgb(game, 1, 1, 80, kRgbRed, kRgbRed));
  // Where the slide ended, the Ace: black on light grey.
  ASSERT_EQ(game.Text(34, 10, 7), "A      ");
  EXPECT_TRUE(InRgb(game, 34, 10, 7, kRgbBlack, kRgbGrey));
  game.Send(key::kCtrlC);
  EXPECT_EQ(game.WaitExit(), 255);
}

TEST(DirectColour, AHandInThePcsOwnRgb) {
  PtyGame game(DirectColour());
  ASSERT_NO_FATAL_FAILURE(ReachBetPrompt(game));
  EXPECT_TRUE(InRgb(game, 27, 12, TextWidth(kBetPrompt), kRgbWhite, kRgbRed));
  game.Send("10");
  game.Send(key::kEnter);
  ASSERT_TRUE(game.WaitForTextAt("Ann : ", 1, 3));
  ASSERT_TRUE(game.WaitFor([&] { return game.Cell(16, 9).bgRgb == kRgbGrey; }, "the player's first card"));
  // The table, the label on it, the player's first card in its suit's
  // colour on light grey.
  EXPECT_TRUE(InRgb(game, 1, 3, 6, kRgbWhite, kRgbBlue));
  const int suit = game.Cell(10, 5).fgRgb;
  EXPECT_TRUE(suit == kRgbRed || suit == kRgbBlack) << Hex(suit) << "\n" << game.Dump();
  for (int r = 5; r <= 9; ++r) EXPECT_TRUE(InRgb(game, 10, r, 7, suit, kRgbGrey));
  // Unless a natural covers it with its box, the dealer's hole card:
  // yellow on blue.
  if (game.Cell(30, 19).bgRgb != kRgbBlack) {
    EXPECT_TRUE(InRgb(game, 20, 15, 7, kRgbYellow, kRgbBlue));
  }
  game.Send(key::kCtrlC);
  EXPECT_EQ(game.WaitExit(), 255);
}

// The banner's first letter, blinking white on red, as each choice sends it.
struct ChoiceCase {
  const char* label;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  std::function<bool(const ScreenCell&)> looks;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.label; }

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, ShowsTheBannerAsChosen) {
  PtyOptions options;
  options.command = {GameExecutable()};
  for (const std::string& a : GetParam().arguments) options.command.push_back(a);
  options.environment = GetParam().environment;
  PtyGame game(options);
  game.Start();
  ASSERT_TRUE(game.WaitForTextAt("B L A C K J A C K", 31, 7, kPastTheTitle));
  const ScreenCell cell = game.Cell(31, 7);
  EXPECT_TRUE(GetParam().looks(cell)) << game.Dump();
  game.Send(key::kCtrlC);
  EXPECT_EQ(game.WaitExit(), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Choice,
    testing::Values(
        ChoiceCase{"Sixteen", {"--colours=16"}, {{"COLORTERM", "truecolor"}},
                   [](const ScreenCell& c) { return c.fg == kWhite && c.bg == kRed && c.fgRgb < 0 && !c.blink; }},
        // White was once sent here as the RGB value 15, near-black.
        ChoiceCase{"XtermDirect", {}, {{"TERM", "xterm-direct"}},
                   [](const ScreenCell& c) { return c.fgRgb == kRgbWhite && c.bgRgb == kRgbRed; }},
        ChoiceCase{"PcOn256", {"--colours=pc"}, {},
                   [](const ScreenCell& c) { return c.fgRgb == kRgbWhite && c.bgRgb == kRgbRed; }},
        // A monochrome monitor's look: bright is bold, a background inverse.
        ChoiceCase{"NoColour", {}, {{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}},
                   [](const ScreenCell& c) {
                     return c.bold && c.reverse && c.fg == kDefaultColour && c.bg == kDefaultColour;
                   }},
        ChoiceCase{"NoColourOverruled", {"--colours=pc"}, {{"NO_COLOR", "1"}},
                   [](const ScreenCell& c) { return c.fgRgb == kRgbWhite && c.bgRgb == kRgbRed; }},
        ChoiceCase{"TerminalBlink", {"--terminal-blink"}, {},
                   [](const ScreenCell& c) { return c.blink && c.fg == kWhite && c.bg == kRed; }}),
    [](const testing::TestParamInfo<ChoiceCase>& c) { return std::string(c.param.label); });

}  // namespace
}  // namespace e2e
