// SPDX-License-Identifier: GPL-2.0-or-later
// The result, totals, winnings and blackjack panels.
#include "console/keys.h"
#include "screen/panels.h"
#include "screen/primitives.h"
#include "state/globals.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

class Panels : public OnConsole {
 protected:
  // The base set-up runs first, so the blue fill, name and money set here are what each test
  // starts from. The panels read the name and money from globals.
  void SetUp() override {
    OnConsole::SetUp();
    FillScreen(15, 1);
    PlayerName = "Al";
    Money = 1000;
  }
};

// An attribute is the background times 16 plus the foreground, with the top bit for blinking: 0x8F
// is 0x0F, bright white on black, with 0x80 added.
const std::map<char, std::uint8_t> kLegend = {{'.', 0x1F}, {'w', 0x0F}, {'B', 0x8F}};

// The message is padded to exactly 31 characters, the width between the frame's sides, so it alone
// decides which cells blink. Index 10 is screen row 11.
TEST_F(Panels, TheResultPanelBlinksItsMessageInsideASteadyFrame) {
  ShowResultPanel("    Kick Ass..You WON!!!!!     ");
  std::vector<std::string> text(25), attrs(25);
  text[10] = std::string(12, ' ') + "╔" + std::string() + "═══════════════════════════════╗";
  text[11] = std::string(12, ' ') + "║    Kick Ass..You WON!!!!!     ║";
  text[12] = std::string(12, ' ') + "╚═══════════════════════════════╝";
  attrs[10] = std::string(12, '.') + std::string(33, 'w');
  attrs[11] = std::string(12, '.') + "w" + std::string(31, 'B') + "w";
  attrs[12] = attrs[10];
  EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, kLegend, '.'}));
  EXPECT_EQ(BiosCursorType(), 0x2001);
}

TEST_F(Panels, TheTotalsPanelWritesTheNameAndBothTotals) {
  ShowTotalsPanel(23, 17);
  std::vector<std::string> text(25), attrs(25);
  text[20] = std::string(26, ' ') + "╔═════════════════════════╗";
  text[21] = std::string(26, ' ') + "║   Al: 23                ║";
  text[22] = std::string(26, ' ') + "║   Dealers Total: 17     ║";
  text[23] = std::string(26, ' ') + "╚═════════════════════════╝";
  for (int r = 20; r <= 23; ++r) attrs[r] = std::string(26, '.') + std::string(27, 'w');
  EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, kLegend, '.'}));
}

// The name starts at column 31 and is not cut, so 30 letters reach column 60 and replace the
// frame's right side at column 53. The total follows directly after it.
TEST_F(Panels, ALongNameInTheTotalsPanelRunsOverTheFrame) {
  PlayerName = std::string(30, 'n');
  ShowTotalsPanel(5, 20);
  EXPECT_EQ(Text(Screen(), 22, 31, 65), std::string(30, 'n') + ": 5  ");
}

// Four columns are a minimum, not a limit: 50 gains two blanks in front, while 12345 takes a fifth
// column and the frame still closes at column 53.
TEST_F(Panels, WinningsShowTheMoneyRightAlignedInFourColumns) {
  struct Case {
    int money;
    const char* shown;  // columns 42 to 46
  } cases[] = {{1000, "1000 "}, {50, "  50 "}, {0, "   0 "}, {12345, "12345"}};
  for (const auto& c : cases) {
    ScriptedDevice keys;
    ConsoleStart(keys);
    // The panel waits for an answer, so the key has to be scripted before the call. It is echoed
    // as a capital, but Answer keeps the character as typed.
    keys.Type("y");
    Money = static_cast<std::int16_t>(c.money);
    ShowWinningsPanel();
    const ScreenImage s = Screen();
    EXPECT_EQ(Text(s, 2, 27, 53), "║  Winnings =  " + std::string(c.shown) + std::string(6, ' ') + "║") << c.money;
    EXPECT_EQ(Text(s, 3, 27, 53), "║  Another Hand? (Y/N) Y  ║") << c.money;
    EXPECT_EQ(Answer, 'y');
  }
}

// One press of Up supplies two reads, first 0 and then scan code 0x48, which is 'H'. The second
// call therefore gets its answer without another press.
TEST_F(Panels, AnArrowKeyAtAnotherHandEchoesABlankThenItsScanCode) {
  dev.Press(key::Up);
  ShowWinningsPanel();
  EXPECT_EQ(Answer, 0);
  EXPECT_EQ(CharAt(Screen(), 50, 3), 0);
  ShowWinningsPanel();  // the scan code is read at once
  EXPECT_EQ(Answer, 'H');
  EXPECT_EQ(Text(Screen(), 3, 50, 50), "H");
}

TEST_F(Panels, TheBlackjackPanelRingsTwiceThenBlinksAndSirensUntilAKey) {
  dev.PressAt(3000, KeyWordForChar('n'));
  ShowBlackjackPanel();
  std::vector<std::string> text(25), attrs(25);
  const std::string blank = "║" + std::string(44, ' ') + "║";
  text[4] = std::string(29, ' ') + "╔" + std::string() + std::string("════════════════════════════════════════════") + "╗";
  for (int r = 5; r <= 17; ++r) text[r] = std::string(29, ' ') + blank;
  text[10] = std::string(29, ' ') + "║             CONGRATULATIONS !!             ║";
  text[11] = std::string(29, ' ') + "║             You have BLACKJACK             ║";
  text[12] = std::string(29, ' ') + "║          Hit any Key to continue           ║";
  text[18] = std::string(29, ' ') + "╚════════════════════════════════════════════╝";
  for (int r = 4; r <= 18; ++r) attrs[r] = std::string(29, '.') + std::string(46, 'B');
  EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, kLegend, '.'}));
  EXPECT_EQ(BiosCursorType(), 0x0607);
  EXPECT_TRUE(dev.ScriptDone());
  EXPECT_FALSE(KeyWaiting()) << "the key that closed the panel is consumed";

  // Two bells first, heard before the panel is on the screen.
  const auto notes = dev.Notes();
  // The fixed indexes below need at least four notes: bell, rest, bell, rest. Equal divisors mean
  // equal pitch, and divisor 0 is silence.
  ASSERT_GE(notes.size(), 4u);
  EXPECT_EQ(notes[0].divisor, notes[2].divisor);
  EXPECT_NE(notes[0].divisor, 0);
  EXPECT_EQ(notes[1].divisor, 0);
  const auto& firstFrame = dev.Frames().front();
  // Columns 44 to 58 of row 11 are where the 15 letters of CONGRATULATIONS later stand, so blanks
  // there show that the panel was not yet drawn.
  EXPECT_EQ(Text(firstFrame.cells, 11, 44, 58), std::string(15, ' '));
  // Then the siren: two whole cycles, since the key came during the second.
  EXPECT_EQ(dev.NowMs() - dev.Tones()[4].atMs, 2 * 2004);
}

}  // namespace
}  // namespace pc::test
