// SPDX-License-Identifier: GPL-2.0-or-later
// Every tune as its tones, lengths and gaps on the virtual clock.
#include "console/keys.h"
#include "screen/tunes.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

using Tunes = OnConsole;

// Each row's ms is the sum of its notes and rests, for example 500 + 100 + 550 = 1150 for the
// losing tune. The lists end on a sounding note, as the final switch-off has no length, and that
// is why it is checked separately.
TEST_F(Tunes, NoteForNote) {
  struct Case {
    const char* name;
    void (*tune)();
    std::vector<Note> notes;
    long ms;
  } cases[] = {
      {"win", WinTune,
       {Sound(784, 150), Rest(10), Sound(880, 150), Rest(10), Sound(988, 100), Rest(10), Sound(1176, 200),
        Rest(100), Sound(988, 100), Rest(15), Sound(1176, 300)},
       1145},
      {"lose", LoseTune, {Sound(131, 500), Rest(100), Sound(65, 550)}, 1150},
      {"draw", DrawTune,
       {Sound(131, 100), Rest(10), Sound(262, 100), Sound(131, 100), Rest(10), Sound(262, 100)}, 420},
      {"broke", BrokeTune,
       {Sound(131, 600), Rest(100), Sound(131, 500), Rest(100), Sound(131, 70), Rest(100), Sound(131, 600),
        Rest(100), Sound(156, 400), Rest(75), Sound(147, 120), Rest(70), Sound(147, 200), Rest(100),
        Sound(131, 250), Rest(100), Sound(131, 250), Rest(100), Sound(123, 250), Rest(100), Sound(131, 600)},
       4785},
  };
  for (const auto& c : cases) {
    // A new device for each tune starts with an empty log and its clock at 0, so notes and time
    // belong to that tune alone.
    ScriptedDevice speaker;
    ConsoleStart(speaker);
    c.tune();
    EXPECT_EQ(speaker.Notes(), c.notes) << c.name;
    EXPECT_EQ(speaker.NowMs(), c.ms) << c.name;
    ASSERT_FALSE(speaker.Tones().empty());
    EXPECT_EQ(speaker.Tones().back().divisor, 0) << c.name << " ends with the speaker off";
  }
}

// Four notes make eight tones, an on and an off each. The first pair ends at 100 + 10 + 100 = 210
// ms, the moment the second pair begins.
TEST_F(Tunes, TheDrawTunesSecondPairFollowsWithoutAGap) {
  DrawTune();
  // The off of the first pair's second note and the second pair's first
  // note share a moment: nothing silent is heard between them.
  const auto& t = dev.Tones();
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[3].atMs, 210);
  EXPECT_EQ(t[3].divisor, 0);
  EXPECT_EQ(t[4].atMs, 210);
}

// Both sweeps include their ends, so 1000 Hz comes twice in a row at the top. That makes 2 × 501
// steps of 2 ms, 2004 ms in all.
std::vector<Note> OneSirenCycle() {
  std::vector<Note> notes;
  for (int hz = 500; hz <= 1000; ++hz) notes.push_back(Sound(hz, 2));
  for (int hz = 1000; hz >= 500; --hz) notes.push_back(Sound(hz, 2));
  return notes;
}

// Consecutive equal divisors merge into one note in the log.
std::vector<Note> Merged(std::vector<Note> notes) {
  std::vector<Note> out;
  for (const Note& n : notes) {
    // Two places merge: the double 1000 Hz at the top becomes one 4 ms note, and so does the 500
    // Hz where one cycle ends and the next begins.
    if (!out.empty() && out.back().divisor == n.divisor) {
      out.back().ms += n.ms;
    } else {
      out.push_back(n);
    }
  }
  return out;
}

// The key takes effect at the end of a cycle: pressed at 500 ms it stops the siren at 2004, and at
// 2500 ms it stops it at 4008. A key already waiting still lets one cycle play.
TEST_F(Tunes, TheSirenPlaysWholeCyclesAndLeavesTheKey) {
  struct Case {
    const char* name;
    long keyAtMs;  // -1: already waiting
    int cycles;
  } cases[] = {{"a key already waiting", -1, 1}, {"a key during the first cycle", 500, 1},
               {"a key during the second", 2500, 2}};
  for (const auto& c : cases) {
    ScriptedDevice speaker;
    ConsoleStart(speaker);
    if (c.keyAtMs < 0) {
      speaker.Type("k");
      // The result is not needed; the poll has the typed key noticed before the siren starts.
      KeyWaiting();
    } else {
      speaker.PressAt(c.keyAtMs, KeyWordForChar('k'));
    }
    speaker.ClearTones();
    SirenUntilKey();
    std::vector<Note> want;
    for (int i = 0; i < c.cycles; ++i) {
      const auto cycle = OneSirenCycle();
      want.insert(want.end(), cycle.begin(), cycle.end());
    }
    auto got = speaker.Notes();
    EXPECT_EQ(got, Merged(want)) << c.name;
    EXPECT_EQ(speaker.NowMs(), c.cycles * 2004L) << c.name;
    EXPECT_TRUE(KeyWaiting()) << c.name << ": the key is left for the caller";
    // Reading the key here proves that the siren only looked for it and did not consume it.
    EXPECT_EQ(ReadKeyChar(), 'k');
  }
}

}  // namespace
}  // namespace pc::test
