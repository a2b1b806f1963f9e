// SPDX-License-Identifier: GPL-2.0-or-later
// The name, bet and hit questions, as the player meets them.
#include "console/keys.h"
#include "game/prompts.h"
#include "screen/primitives.h"
#include "state/globals.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

class Prompts : public OnConsole {
 protected:
  // The questions are asked directly, without the game around them, so the money and the
  // background they count on are set here. Foreground 15 on background 4 makes the attribute 4 x
  // 16 + 15 = 0x4F.
  void SetUp() override {
    OnConsole::SetUp();
    Money = 1000;
    PlayerName.clear();
    FillScreen(15, 4);
  }
};

// Letters for the expected colour maps: r is white on red, y is yellow on blue.
const std::map<char, std::uint8_t> kLegend = {{'r', 0x4F}, {'y', 0x1E}};

TEST_F(Prompts, TheNameScreenAsThePlayerSeesIt) {
  dev.Type("John\r");
  // Enter ends the name, and the script then runs dry at the continue prompt, so the screen is
  // caught while it waits.
  UntilStuck(AskName);
  // Index 0 is row 1, so text[11] describes row 12. Rows and cells left empty stand for blanks in
  // the default colour.
  std::vector<std::string> text(25);
  text[11] = std::string(28, ' ') + "What\"s your NAME ??? John";
  text[13] = std::string(26, ' ') + "Okay John let\"s play cards!!";
  text[24] = std::string(28, ' ') + "Hit ANY key to continue.";
  std::vector<std::string> attrs(25);
  attrs[24] = std::string(28, 'r') + std::string(24, 'y');
  EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, kLegend, 'r'}));
  EXPECT_EQ(PlayerName, "John");
  ASSERT_FALSE(dev.Frames().empty());
  EXPECT_EQ(dev.Frames().back().cursor, CursorLook::Hidden);
}

TEST_F(Prompts, TheNameIsTypedFromColumnFiftyWithTheNormalCursor) {
  // Without Enter the entry stays open: two letters from column 50 leave the cursor at 52.
  dev.Type("Jo");
  UntilStuck(AskName);
  ASSERT_FALSE(dev.Frames().empty());
  const auto& frame = dev.Frames().back();
  EXPECT_EQ(Text(frame.cells, 12, 50, 52), "Jo ");
  EXPECT_EQ(frame.cursorColumn + 1, 52);
  EXPECT_EQ(frame.cursorRow + 1, 12);
  EXPECT_EQ(frame.cursor, CursorLook::Underline);
}

TEST_F(Prompts, GreetingsForAnEmptyAndALongName) {
  struct Case {
    std::string name;
    // For the long name, 26 blanks, "Okay ", 40 letters and nine more characters make exactly 80,
    // so the greeting breaks inside "play" and goes on in column 1 of the next row.
    std::string row14, row15;
  } cases[] = {
      {"", std::string(26, ' ') + "Okay  let\"s play cards!!", ""},
      {std::string(40, 'n'), std::string(26, ' ') + "Okay " + std::string(40, 'n') + " let\"s pl",
       "ay cards!!"},
  };
  for (const auto& c : cases) {
    ScriptedDevice keys;
    ConsoleStart(keys);
    FillScreen(15, 4);
    // The x answers the continue prompt. Without it AskName would not return.
    keys.Type(c.name + "\rx");
    AskName();
    EXPECT_EQ(PlayerName, c.name);
    const ScreenImage s = Screen();
    EXPECT_EQ(Text(s, 14), c.row14 + std::string(80 - c.row14.size(), ' ')) << c.name.size();
    EXPECT_EQ(Text(s, 15).substr(0, 10), (c.row15 + std::string(10, ' ')).substr(0, 10)) << c.name.size();
    EXPECT_EQ(BiosCursorType(), 0x0607);
  }
}

TEST_F(Prompts, TheContinueKeyLeavesNothingForTheBet) {
  // An arrow key is read DOS-style as two codes, a zero and a scan code. If only the first were
  // consumed, the second would land in front of the 5 and spoil the bet.
  dev.Type("Al\r").Press(key::Up).Type("5\r");
  AskName();
  FillScreen(15, 4);
  EXPECT_EQ(AskBet(), 5);
}

// "$64" is hexadecimal for 100. Leading blanks and a plus sign are accepted, trailing blanks are
// not. Only ten characters are kept, so "00000000050" is read as 5 and the x of "0000000005x" is
// lost. "65636" is 65536 + 100 and must be refused, not wrapped round to 100.
TEST_F(Prompts, BetTexts) {
  struct Case {
    std::string typed;
    int money;
    int bet;  // 0: refused
  } cases[] = {
      {"", 1000, 0},          {"0", 1000, 0},          {"-5", 1000, 0},         {"abc", 1000, 0},
      {"12x", 1000, 0},       {"100 ", 1000, 0},       {"1001", 1000, 0},       {"$", 1000, 0},
      {"+", 1000, 0},         {"$G", 1000, 0},         {"- 5", 1000, 0},        {"99999", 1000, 0},
      {"-$64", 1000, 0},      {"1 0", 1000, 0},        {"2", 1, 0},             {"65636", 32767, 0},
      {"  100", 1000, 100},   {"+100", 1000, 100},     {"0000000100", 1000, 100}, {"$64", 1000, 100},
      {"$fF", 1000, 255},     {"1000", 1000, 1000},    {"00000000050", 1000, 5}, {"1", 1, 1},
      {"32767", 32767, 32767}, {"500xyz", 1000, 0},    {"0000000005x", 1000, 5},
  };
  for (const auto& c : cases) {
    ScriptedDevice keys;
    ConsoleStart(keys);
    Money = static_cast<std::int16_t>(c.money);
    FillScreen(15, 4);
    keys.Type(c.typed + "\r");
    if (c.bet != 0) {
      EXPECT_EQ(AskBet(), c.bet) << '"' << c.typed << '"';
      EXPECT_EQ(BiosCursorType(), 0x0607);
      continue;
    }
    // A refused bet makes AskBet ask again instead of returning, so the call has to be cut off
    // when the keys run out.
    UntilStuck([] { AskBet(); });
    // Refused: the prompt is written again over the old echo and waits.
    const auto& frame = keys.Frames().back();
    const std::string prompt = "Place your bet (1 - " + std::to_string(c.money) + ")" + std::string(22, ' ');
    EXPECT_EQ(Text(frame.cells, 12, 27, 26 + static_cast<int>(prompt.size())), prompt) << '"' << c.typed << '"';
    // The echo starts at column 53, so blanks from there to the edge show that the refused text
    // was wiped.
    EXPECT_EQ(Text(frame.cells, 12, 53, 80), std::string(28, ' ')) << '"' << c.typed << '"';
    EXPECT_EQ(frame.cursorColumn + 1, 53);
    EXPECT_EQ(frame.cursorRow + 1, 12);
    // The bet is entered with a block cursor, while the name uses the underline.
    EXPECT_EQ(frame.cursor, CursorLook::Block);
  }
}

TEST_F(Prompts, TheBetPromptWithOneLeft) {
  Money = 1;
  UntilStuck([] { AskBet(); });
  std::vector<std::string> text(25);
  text[11] = std::string(26, ' ') + "Place your bet (1 - 1)";
  EXPECT_TRUE(Matches(Screen(), Picture{text, {""}, kLegend, 'r'}));
}

TEST_F(Prompts, HitAnswersAreEchoedInUpperCase) {
  dev.Type("y");
  AskHit();
  // The variable keeps the key as typed and only the echo is raised, so code reading it must
  // accept both cases.
  EXPECT_EQ(HitAnswer, 'y');
  std::vector<std::string> text(25);
  text[11] = std::string(12, ' ') + "Would you like a hit? (y/n) <Y>";
  EXPECT_TRUE(Matches(Screen(), Picture{text, {""}, kLegend, 'r'}));
}

TEST_F(Prompts, OtherKeysAtTheHitQuestionAreOverwrittenAndAskedAgain) {
  dev.Type("x");
  // x is rejected and the question waits again, with the brackets emptied and the cursor back
  // between them at column 42. That call is abandoned, and the next AskHit starts afresh with the
  // N.
  UntilStuck(AskHit);
  EXPECT_EQ(Text(Screen(), 12, 41, 43), "< >");
  EXPECT_EQ(dev.Frames().back().cursorColumn + 1, 42);
  dev.Type("N");
  AskHit();
  EXPECT_EQ(HitAnswer, 'N');
  EXPECT_EQ(Text(Screen(), 12, 41, 43), "<N>");
}

}  // namespace
}  // namespace pc::test
