// SPDX-License-Identifier: GPL-2.0-or-later
// Whole games through the driver: the hand loop's end test and the end
// sequence, on deals found by the time of day that shuffles them.
#include <filesystem>

#include "console/keys.h"
#include "game/driver.h"
#include "state/globals.h"
#include "tests/support/deals.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch.h"

namespace pc::test {
namespace {

// A table of high scores that none of these games reaches.
const Bytes kHighTable = Records({{"A", 9000}, {"B", 8000}, {"C", 7000}, {"D", 6000}, {"E", 5000},
                                  {"F", 4000}, {"G", 3500}, {"H", 3200}, {"I", 3100}, {"J", 3050}});

// The scratch member is built before SetUp runs, so it already exists when the table is written.
// Tests that need a different file replace it themselves.
class Driver : public OnConsole {
 protected:
  void SetUp() override {
    OnConsole::SetUp();
    // With this table in place a final score below 3050 never qualifies, so scripts can go
    // straight from the last hand to the top ten question without typing a name for the table.
    WriteFile("High_Scr.DAT", kHighTable);
  }
  ScratchDir scratch;

  // A deal that the player loses by standing: no natural, and a dealer who
  // stands at once on more.
  void LosingDeal(ScriptedDevice& on) {
    // The search tries deals on the given device and the clock is then pinned to the result. A
    // game of two hands meets the same losing opening twice, which the 700 left after bets of 100
    // and 200 relies on.
    on.FixTimeOfDay(FindDeal(on, [](const Opening& o) {
      // A dealer on 17 or more draws nothing, and two cards can't exceed 21, so the opening totals
      // already decide the hand. With 18 against 17, one "n" at the hit question loses the bet.
      return !o.natural && o.dealer >= 17 && o.dealer > o.player;
    }));
  }
};

const std::string kTopTenQuestion = "Would you like to see the TOP TEN scores of all time? (Y/N) ";

// The frames in which the bet prompt offered `money`.
int BetPromptsFor(const ScriptedDevice& dev, int money) {
  // The closing bracket is part of the match, so looking for 100 doesn't also find 1000.
  const std::string prompt = "Place your bet (1 - " + std::to_string(money) + ")";
  int count = 0;
  bool inPrompt = false;
  for (const auto& f : dev.Frames()) {
    // Frames store the cursor from zero while the expected positions count from one, hence the
    // added ones. Requiring column 53 limits the match to frames where no answer has been echoed
    // yet.
    const bool shown = Text(f.cells, 12, 27, 26 + static_cast<int>(prompt.size())) == prompt &&
                       f.cursorColumn + 1 == 53 && f.cursorRow + 1 == 12;
    // Counts the first frame of each unbroken run, so a prompt that stays up over several frames
    // counts once.
    if (shown && !inPrompt) ++count;
    inPrompt = shown;
  }
  return count;
}

// Returns the earliest matching frame itself, not a copy, or null if the text never appeared.
// Callers assert on null before reading it.
const ScriptedDevice::Shot* FrameShowing(const ScriptedDevice& dev, int row, int column,
                                         const std::string& text) {
  for (const auto& f : dev.Frames())
    if (Text(f.cells, row, column, column + static_cast<int>(text.size()) - 1) == text) return &f;
  return nullptr;
}

TEST_F(Driver, AnNAtAnotherHandEndsTheGameWithTheFarewell) {
  LosingDeal(dev);
  // The blank after the name answers the continue prompt. Then come a bet of 100, a stand and
  // another hand, a bet of 200, a stand and no further hand. The last pair goes to the top ten
  // question, which ignores x and takes N.
  dev.Type("Al\r ").Type("100\r").Type("n").Type("y").Type("200\r").Type("n").Type("n").Type("xN");
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(dev.ScriptDone());
  // 1000 - 100 - 200 = 700.
  EXPECT_EQ(Money, 700);
  EXPECT_EQ(BetPromptsFor(dev, 1000), 1);
  EXPECT_EQ(BetPromptsFor(dev, 900), 1);

  const auto* question = FrameShowing(dev, 12, 10, kTopTenQuestion);
  ASSERT_NE(question, nullptr);
  // The question fills columns 10 to 69, so the cursor waits just after its trailing blank.
  EXPECT_EQ(question->cursorColumn + 1, 70);
  // AttrAt takes column then row, the reverse of Text, which takes the row first.
  EXPECT_EQ(AttrAt(question->cells, 10, 12), 0x4F);

  const auto* bye = FrameShowing(dev, 15, 33, "Bye Bye");
  ASSERT_NE(bye, nullptr);
  EXPECT_EQ(bye->cursor, CursorLook::Hidden);
  EXPECT_EQ(bye->cursorColumn + 1, 1);
  EXPECT_EQ(bye->cursorRow + 1, 16);
  EXPECT_EQ(Text(bye->cells, 12, 10, 69), kTopTenQuestion);  // the x changed nothing
  // The scripted clock stands still after the game returns, so the difference is the length of the
  // farewell's pause.
  EXPECT_EQ(dev.NowMs() - bye->atMs, 4000);

  // The end: the screen cleared white on red, the cursor normal again.
  EXPECT_TRUE(Matches(Screen(), Picture{{}, {""}, {{'r', 0x4F}}, 'r'}));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(BiosCursorType(), 0x0607);
}

TEST_F(Driver, MoneyRunningOutEndsTheLoopWhateverTheAnswer) {
  LosingDeal(dev);
  // The whole stake is lost, so the Y asking for another hand brings no second bet prompt and the
  // last n reaches the top ten question.
  dev.Type("Al\r ").Type("1000\r").Type("n").Type("Y").Type("n");
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(dev.ScriptDone());
  EXPECT_EQ(Money, 0);
  EXPECT_EQ(BetPromptsFor(dev, 1000), 1);
  EXPECT_NE(FrameShowing(dev, 12, 10, kTopTenQuestion), nullptr);
  // The winnings panel still asked, showing 0, and then the broke tune played.
  EXPECT_NE(FrameShowing(dev, 2, 42, "   0"), nullptr);
  const auto notes = dev.Notes();
  const std::vector<Note> brokeEnd = {Sound(123, 250), Rest(100), Sound(131, 600)};
  // This must stop the test if it fails, because stepping back three from the end of a shorter
  // list is undefined.
  ASSERT_GE(notes.size(), brokeEnd.size());
  EXPECT_EQ(std::vector<Note>(notes.end() - 3, notes.end()), brokeEnd);
}

TEST_F(Driver, MoneyLeftAndAnNDoesNotPlayTheBrokeTune) {
  LosingDeal(dev);
  dev.Type("Al\r ").Type("10\r").Type("n").Type("n").Type("n");
  EXPECT_EQ(RunGame(), 0);
  EXPECT_EQ(Money, 990);
  // One note that belongs to the broke tune is enough: if it never sounds, the tune was not
  // played.
  for (const Note& n : dev.Notes()) EXPECT_NE(n, Sound(156, 400)) << "the broke tune's highest note";
}

TEST_F(Driver, ANaturalPaysTwiceTheBetAndAnyKeyDealsTheNextHand) {
  dev.FixTimeOfDay(FindDeal(dev, [](const Opening& o) { return o.natural; }));
  // The winnings are 2 x 1000 on top of the 1000 held. The N would end the game if it were read as
  // an answer, but here it only moves on to the next bet.
  dev.Type("Al\r ").Type("1000\r").Type("N");
  // The keys run out at the second bet prompt, so the game is abandoned there and does not return.
  UntilStuck([] { RunGame(); });
  EXPECT_EQ(Money, 3000);
  EXPECT_EQ(BetPromptsFor(dev, 3000), 1);
  EXPECT_TRUE(dev.ScriptDone());
}

TEST_F(Driver, TopTenAnswersInEitherCase) {
  struct Case {
    std::string keys;
    // The last case sends a question mark and Escape first. Neither is accepted, and the N after
    // them still is.
    bool farewell;
  } cases[] = {{"y", false}, {"Y", false}, {"n", true}, {"?\x1b" "N", true}};
  for (const auto& c : cases) {
    // A new device for each case keeps frames and leftover keys of one game out of the next one's
    // checks.
    ScriptedDevice game;
    LosingDeal(game);
    game.Type("Al\r ").Type("1000\r").Type("n").Type("n").Type(c.keys);
    EXPECT_EQ(RunGame(), 0) << c.keys;
    EXPECT_TRUE(game.ScriptDone()) << c.keys;
    EXPECT_EQ(FrameShowing(game, 15, 33, "Bye Bye") != nullptr, c.farewell) << c.keys;
    EXPECT_EQ(game.Frames().back().cursor, CursorLook::Hidden) << c.keys << ": the final pause";
  }
}

TEST_F(Driver, TheFirstScreensAreRedThenTheNamePrompt) {
  // No keys are queued, so the game stops at its first read, and the last frame is what the player
  // sees at that moment.
  UntilStuck([] { RunGame(); });
  ASSERT_FALSE(dev.Frames().empty());
  const auto& prompt = dev.Frames().back();
  EXPECT_EQ(Text(prompt.cells, 12, 29, 48), "What\"s your NAME ???");
  EXPECT_EQ(AttrAt(prompt.cells, 29, 12), 0x4F);
  EXPECT_EQ(AttrAt(prompt.cells, 1, 1), 0x4F);
  EXPECT_EQ(prompt.cursor, CursorLook::Underline);
  EXPECT_EQ(Money, 1000);
}

TEST_F(Driver, CtrlCAtAPromptEndsTheGameWith255) {
  // The break comes with a bet half typed, before Enter, so it has to be noticed during line
  // input.
  dev.Type("Al\r ").Type("12").Break();
  const ProgramExit exit = ExitOf([] { RunGame(); });
  EXPECT_EQ(exit.code, 255);
  EXPECT_EQ(exit.farewell, "^C");
}

TEST_F(Driver, AQualifyingGameEntersTheTopTenAndShowsIt) {
  // SetUp wrote a table that 990 can't enter, so it has to go before the game starts.
  std::filesystem::remove("High_Scr.DAT");  // the game makes its starting table
  LosingDeal(dev);
  // The name for the table is asked for before the top ten question, so "winner" precedes the y.
  dev.Type("Al\r ").Type("10\r").Type("n").Type("n").Type("winner\r").Type("y");
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(dev.ScriptDone());
  const Bytes file = ReadFile("High_Scr.DAT");
  // Eleven records of twelve bytes, 132 in all: one more than the ten places shown to the player.
  ASSERT_EQ(file.size(), 11u * 12);
  // The name was typed in small letters but is stored in capitals, padded to eight characters, and
  // the best score comes first.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), RecordBytes("WINNER  ", 990));
  EXPECT_EQ(Bytes(file.end() - 12, file.end()), Bytes(12, 0));

  const auto* entry = FrameShowing(dev, 10, 28, "You have made the TOP TEN");
  ASSERT_NE(entry, nullptr);
  const auto* window = FrameShowing(dev, 2, 32, " TOP TEN SCORES ");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Text(window->cells, 5, 26, 38), "1.)  WINNER  ");
  EXPECT_EQ(Text(window->cells, 5, 50, 52), "990");
  EXPECT_EQ(window->cursor, CursorLook::Hidden);
  EXPECT_EQ(dev.NowMs() - window->atMs, 4000);
  // Closed, then cleared in the colours the window put back.
  EXPECT_TRUE(Matches(Screen(), Picture{{}, {""}, {{'k', 0x0F}}, 'k'}));
}

}  // namespace
}  // namespace pc::test
