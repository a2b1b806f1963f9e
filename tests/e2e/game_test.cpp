// SPDX-License-Identifier: GPL-2.0-or-later
// The game as a player meets it: the real executable on a terminal, from
// the first prompt to the first bet, and the break key on the way.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <ostream>
#include <string>

#include "tests/e2e/flows.h"
#include "tests/e2e/pty_game.h"

namespace e2e {
namespace {

// The prompt's 25 characters start at column 27 and end at 51; column 52 stays blank, so the typed
// bet begins at 53.
constexpr int kBetColumn = 53;

// Cell takes the column first, then the row, both counted from 1, so the loops run up to and
// including Rows() and Columns().
int CellsWithBackground(const PtyGame& game, int bg) {
  int count = 0;
  for (int r = 1; r <= game.Rows(); ++r) {
    for (int c = 1; c <= game.Columns(); ++c) count += game.Cell(c, r).bg == bg ? 1 : 0;
  }
  return count;
}

// The bet was taken when the prompt is gone and the table is blue.
testing::AssertionResult WaitForTheHand(PtyGame& game) {
  return game.WaitFor(
      [&] {
        // Both halves are needed: a prompt that is gone says nothing of what replaced it. On the
        // 80 by 25 screen there are 2000 cells, so at least 1001 of them must be blue, which
        // leaves room for cards and text in other colours.
        return !game.Contains("Place your bet") && CellsWithBackground(game, kBlue) > game.Columns() * game.Rows() / 2;
      },
      "the hand's blue screen");
}

TEST(GameStart, AsksTheNameWhiteOnRed) {
  PtyGame game;
  ASSERT_NO_FATAL_FAILURE(ReachNamePrompt(game));
  EXPECT_TRUE(game.AltScreen());
  // The prompt is 20 characters wide and fills columns 29 to 48. The two blank checks below cover
  // the rest of the row, 1 to 28 and 49 to 80, so a stray character on either side fails the test.
  EXPECT_TRUE(Looks(game, 29, 12, 20, kWhite, kRed));
  EXPECT_EQ(game.Cell(33, 12).text, "\"");
  EXPECT_EQ(game.Text(1, 12, 28), std::string(28, ' '));
  EXPECT_EQ(game.Text(49, 12, 32), std::string(32, ' '));
  EXPECT_EQ(CellsWithBackground(game, kRed), game.Columns() * game.Rows()) << game.Dump();
  const CursorState cursor = game.Cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.shape, VTERM_PROP_CURSORSHAPE_UNDERLINE) << "the PC's normal cursor";
  // One blank column, 49, separates the prompt from the field where the name is typed.
  EXPECT_EQ(cursor.column, 50);
  EXPECT_EQ(cursor.row, 12);
}

// One name as it goes in and as it comes out: typed holds the raw bytes sent to the terminal,
// editing keys included, and shown is the text expected both in the field and in the greeting. The
// label becomes part of the test's name, so it must be unique and made of letters and digits.
struct NameCase {
  const char* label;
  const char* typed;
  const char* shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. A failure then prints the label instead of raw control bytes.
void PrintTo(const NameCase& name, std::ostream* out) { *out << name.label; }

class NameEntry : public testing::TestWithParam<NameCase> {};

TEST_P(NameEntry, EchoesTheNameAndGreetsThePlayer) {
  const std::string typed = GetParam().typed;
  const std::string shown = GetParam().shown;
  PtyGame game;
  ASSERT_NO_FATAL_FAILURE(ReachNamePrompt(game));
  game.Send(typed);
  // The blank after the name is part of what is awaited: a field still reading "Annx" does not
  // match "Ann ", so the Corrected case needs the erased letter to be gone from the screen too.
  ASSERT_TRUE(game.WaitForTextAt(shown + " ", 50, 12));
  game.Send(key::kEnter);
  const std::string greeting = "Okay " + shown + " let\"s play cards!!";
  ASSERT_TRUE(game.WaitForTextAt(greeting, 27, 14));
  ASSERT_TRUE(game.WaitForTextAt(kContinue, 29, 25));
  // Widths are in screen cells, not bytes: the accented letter of the third case is two bytes in
  // the string but one cell on the screen, so size() would reach one cell too far.
  EXPECT_TRUE(Looks(game, 27, 14, TextWidth(greeting), kWhite, kRed));
  EXPECT_TRUE(Looks(game, 29, 25, TextWidth(kContinue), kYellow, kBlue));
  EXPECT_FALSE(game.Cursor().visible);
  game.Send("x");
  ASSERT_TRUE(game.WaitForTextAt(kBetPrompt, 27, 12));
}

// In these literals a hex escape swallows every hex digit after it. "\x1bxn" works because x is
// not one; a letter from a to f in that place would change the byte.
INSTANTIATE_TEST_SUITE_P(Names, NameEntry,
                         testing::Values(NameCase{"Plain", "Ann", "Ann"}, NameCase{"TwoWords", "Mary Lou", "Mary Lou"},
                                         // UTF-8 in, code page 437 inside, UTF-8 out again.
                                         NameCase{"Accented", "Zo\xc3\xab", "Zo\xc3\xab"},
                                         // Backspace as terminals send it (DEL).
                                         NameCase{"Corrected", "Annx\x7f", "Ann"},
                                         // Alt-x is one key with no character, not Esc clearing the line.
                                         NameCase{"AltKeyAmongLetters", "An\x1bxn", "Ann"}),
                         [](const testing::TestParamInfo<NameCase>& name) { return std::string(name.param.label); });

TEST(StrayInput, TheMouseIsSwitchedOffAndReportsAndRepliesAreNotTyped) {
  PtyGame game;
  ASSERT_NO_FATAL_FAILURE(ReachNamePrompt(game));
  // The raw output is searched because mode switches leave no mark on the screen. The message
  // prints from off + 1 to leave out the Esc byte, which the terminal showing the failure would
  // otherwise act on.
  for (const char* off : {"\x1b[?1000l", "\x1b[?1002l", "\x1b[?1003l", "\x1b[?1006l", "\x1b[?1015l"})
    EXPECT_NE(game.Output().find(off), std::string::npos) << "mouse mode left on: " << off + 1;
  // The name is split around the reports, "An" before and "n" after, so any byte wrongly taken as
  // typing would land inside it and spoil the "Ann" awaited below.
  game.Send("An");
  // A click at column 78 as an X10 report: its column byte is an "n".
  game.Send(std::string("\x1b[M") + char(32) + char(32 + 78) + char(32 + 12));
  // The same click in the newer notations: press (M) and release (m) in SGR form, then the urxvt
  // form without the "<".
  game.Send("\x1b[<0;78;12M\x1b[<0;78;12m\x1b[32;78;12M");
  // Replies to colour queries, one ended by BEL and the other by Esc and a backslash, since
  // terminals use either ending.
  game.Send("\x1b]11;rgb:0000/0000/0000\x07\x1b]10;rgb:ffff/ffff/ffff\x1b\\");
  // A cursor position report, then a device control string and an application string, each running
  // up to its own Esc and backslash.
  game.Send("\x1b[12;40R\x1bP>|term 1.0\x1b\\\x1b_Gi=1;OK\x1b\\");
  game.Send("n");
  ASSERT_TRUE(game.WaitForTextAt("Ann ", 50, 12));
  // The 31 cells run from column 50 to the edge at 80, so leftovers anywhere behind the name show
  // up, not just right after it.
  EXPECT_EQ(game.Text(50, 12, 31), "Ann" + std::string(28, ' ')) << game.Dump();
  game.Send(key::kEnter);
  ASSERT_TRUE(game.WaitForTextAt("Okay Ann let\"s play cards!!", 27, 14));
}

TEST(NameWrap, BackspaceAndEscEraseWhatTheyRemoveAcrossTheWrap) {
  PtyGame game;
  ASSERT_NO_FATAL_FAILURE(ReachNamePrompt(game));
  // From column 50, 31 characters fill row 12 and the 32nd wraps to row 13.
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  game.Send(typed + "5");
  ASSERT_TRUE(game.WaitForTextAt("5", 1, 13));
  // The first Backspace removes the "5" on row 13, the second has to step back over the wrap and
  // remove the "4" at column 80 of row 12. Z then takes that cell, which proves the cursor went
  // back there.
  game.Send(std::string(key::kBackspace) + std::string(key::kBackspace) + "Z");
  ASSERT_TRUE(game.WaitForTextAt("Z", 80, 12));
  EXPECT_EQ(game.Text(50, 12, 31), typed.substr(0, 30) + "Z");
  EXPECT_EQ(game.Text(1, 13, 80), std::string(80, ' ')) << game.Dump();
  // Row 12 is full again, so these three wrap to row 13 and Esc has two rows to clear.
  game.Send("678");
  ASSERT_TRUE(game.WaitForTextAt("678", 1, 13));
  game.Send(key::kEscape);
  ASSERT_TRUE(game.WaitFor([&] { return game.Text(50, 12, 31) == std::string(31, ' '); }, "the whole name erased"));
  EXPECT_EQ(game.Text(1, 13, 80), std::string(80, ' ')) << game.Dump();
  EXPECT_EQ(game.Cursor().column, 50);
  EXPECT_EQ(game.Cursor().row, 12);
}

TEST(Betting, RefusesBadBetsWithAnEmptyFieldThenTakesAGoodOne) {
  PtyGame game;
  ASSERT_NO_FATAL_FAILURE(ReachBetPrompt(game));
  EXPECT_TRUE(Looks(game, 27, 12, TextWidth(kBetPrompt), kWhite, kRed));
  EXPECT_EQ(game.Cursor().column, kBetColumn);
  EXPECT_EQ(game.Cursor().row, 12);
  EXPECT_EQ(game.Cursor().shape, VTERM_PROP_CURSORSHAPE_BLOCK);
  // Not a number, just below and above the limits, far above, a number with a letter behind it,
  // and a negative one.
  for (const std::string bet : {"abc", "0", "2000", "1001", "12x", "-5"}) {
    SCOPED_TRACE("bet \"" + bet + "\"");
    game.Send(bet);
    // The bet must be seen in the field before Enter. Without this wait the check for an empty
    // field below could pass on the blank field from before the typing.
    ASSERT_TRUE(game.WaitForTextAt(bet, kBetColumn, 12));
    game.Send(key::kEnter);
    ASSERT_TRUE(game.WaitFor([&] { return game.Text(kBetColumn, 12, 10) == std::string(10, ' '); },
                             "the bet field to be cleared"));
    EXPECT_EQ(game.Text(27, 12, TextWidth(kBetPrompt)), kBetPrompt);
    EXPECT_EQ(game.Cursor().column, kBetColumn);
    EXPECT_EQ(game.Cursor().row, 12);
    EXPECT_TRUE(game.Cursor().visible);
    // No blue cell at all means that the refused bet did not start a hand.
    EXPECT_EQ(CellsWithBackground(game, kBlue), 0) << game.Dump();
  }
  // This also proves that the field was emptied inside the game and not just on the screen: had
  // "-5" been kept, the game would now read "-5100" and refuse it.
  game.Send("100");
  game.Send(key::kEnter);
  EXPECT_TRUE(WaitForTheHand(game));
}

class GoodBet : public testing::TestWithParam<const char*> {};

TEST_P(GoodBet, StartsTheHand) {
  PtyGame game;
  ASSERT_NO_FATAL_FAILURE(ReachBetPrompt(game));
  game.Send(GetParam());
  game.Send(key::kEnter);
  EXPECT_TRUE(WaitForTheHand(game));
}

// The least, some, and all the money there is.
INSTANTIATE_TEST_SUITE_P(Limits, GoodBet, testing::Values("1", "100", "1000"));

// Where the break key is pressed: at each of the prompts before the hand.
enum class Prompt { Name, Continue, Bet };

// Used both for the test names, which may hold letters and digits only, and for failure messages.
std::string PromptName(Prompt prompt) {
  switch (prompt) {
    case Prompt::Name:
      return "AtTheNamePrompt";
    case Prompt::Continue:
      return "AtTheGreeting";
    case Prompt::Bet:
      return "AtTheBetPrompt";
  }
  // Reached only by a value outside the enum; it gives every path a return.
  return "Unknown";
}

void PrintTo(Prompt prompt, std::ostream* out) { *out << PromptName(prompt); }

class BreakKey : public testing::TestWithParam<Prompt> {};

TEST_P(BreakKey, EndsTheGameWith255AndGivesTheTerminalBack) {
  PtyGame game;
  // Each case leaves the game waiting at a different prompt; the name case stops with "Bo" half
  // typed and no Enter.
  switch (GetParam()) {
    case Prompt::Name:
      ASSERT_NO_FATAL_FAILURE(ReachNamePrompt(game));
      game.Send("Bo");
      ASSERT_TRUE(game.WaitForTextAt("Bo", 50, 12));
      break;
    case Prompt::Continue:
      ASSERT_NO_FATAL_FAILURE(ReachNamePrompt(game));
      game.Send("Bo");
      game.Send(key::kEnter);
      ASSERT_TRUE(game.WaitForTextAt(kContinue, 29, 25));
      break;
    case Prompt::Bet:
      ASSERT_NO_FATAL_FAILURE(ReachBetPrompt(game));
      break;
  }
  game.Send(key::kCtrlC);
  // An exit code means the game ended by itself: WaitExit reports a child killed by a signal as a
  // test failure and returns no code.
  EXPECT_EQ(game.WaitExit(), 255);

  EXPECT_FALSE(game.AltScreen()) << game.Dump();
  EXPECT_TRUE(game.Cursor().visible) << game.Dump();
  ASSERT_TRUE(game.Contains("^C")) << game.Dump();
  // Nothing of the game's colours is left on the player's own screen, and
  // the caret-C was written with the terminal's colours.
  EXPECT_EQ(CellsWithBackground(game, kDefaultColour), game.Columns() * game.Rows()) << game.Dump();
  // The row where the shell's screen resumes is not fixed, so every row is searched.
  for (int r = 1; r <= game.Rows(); ++r) {
    const std::string row = game.Row(r);
    const auto at = row.find("^C");
    if (at == std::string::npos) continue;
    // find gives a byte offset, while Cell wants a column from 1; the width of the text before the
    // caret, plus one, converts between them.
    const ScreenCell caret = game.Cell(TextWidth(row.substr(0, at)) + 1, r);
    EXPECT_EQ(caret.fg, kDefaultColour);
    EXPECT_FALSE(caret.bold || caret.blink || caret.reverse);
  }
  // The line discipline is as the game found it: lines, echo and signals.
  const termios now = game.TtyModes();
  const termios& before = game.InitialTtyModes();
  constexpr tcflag_t kLocal = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  // Only the masked flags are compared, so a difference in another bit does not fail the test.
  EXPECT_EQ(now.c_lflag & kLocal, before.c_lflag & kLocal);
  EXPECT_EQ(now.c_iflag & (ICRNL | IXON), before.c_iflag & (ICRNL | IXON));
  EXPECT_EQ(now.c_oflag & (OPOST | ONLCR), before.c_oflag & (OPOST | ONLCR));
}

INSTANTIATE_TEST_SUITE_P(Prompts, BreakKey, testing::Values(Prompt::Name, Prompt::Continue, Prompt::Bet),
                         [](const testing::TestParamInfo<Prompt>& prompt) { return PromptName(prompt.param); });

}  // namespace
}  // namespace e2e
