// SPDX-License-Identifier: GPL-2.0-or-later
// The title: the screens at the end of each phase and every tone on the
// virtual clock.
#include "console/cp437.h"
#include "screen/primitives.h"
#include "screen/title.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

class Title : public OnConsole {
 protected:
  void SetUp() override {
    OnConsole::SetUp();
    FillScreen(4, 4);
    RunTitleSequence();
  }
  // What the screen showed at `ms`: the last frame presented by then.
  const ScriptedDevice::Shot& FrameAt(long ms) {
    const ScriptedDevice::Shot* shown = &dev.Frames().front();
    for (const auto& f : dev.Frames())
      if (f.atMs <= ms) shown = &f;
    return *shown;
  }
};

// A UTF-8 text split into its cells, one glyph each.
std::vector<std::string> Cells(const std::string& s) {
  std::vector<std::string> cells;
  for (char32_t ch : DecodeUtf8(s)) cells.push_back(Utf8(ch));
  return cells;
}

// Writes `s` into a picture's text and attribute rows at a 1-based cell.
void Put(std::vector<std::string>& text, std::vector<std::string>& attrs, int column, int row,
         const std::string& s, char attr) {
  std::vector<std::string> cells = Cells(text[row - 1]);
  const std::vector<std::string> add = Cells(s);
  const std::size_t end = static_cast<std::size_t>(column - 1) + add.size();
  if (cells.size() < end) cells.resize(end, " ");
  std::string& a = attrs[row - 1];
  if (a.size() < end) a.resize(end, 'r');
  for (std::size_t i = 0; i < add.size(); ++i) {
    cells[column - 1 + i] = add[i];
    a[column - 1 + i] = attr;
  }
  text[row - 1].clear();
  for (const auto& c : cells) text[row - 1] += c;
}

void Ace(std::vector<std::string>& text, std::vector<std::string>& attrs, int column, int row) {
  const char* lines[] = {"A      ", "       ", "   ♠   ", "       ", "      A"};
  for (int k = 0; k < 5; ++k) Put(text, attrs, column, row + k, lines[k], 'c');
}

void King(std::vector<std::string>& text, std::vector<std::string>& attrs, int column, int row) {
  const char* lines[] = {"K♠     ", "   ♠   ", "  ♠K♠  ", "   ♠   ", "     ♠K"};
  for (int k = 0; k < 5; ++k) Put(text, attrs, column, row + k, lines[k], 'c');
}

const std::map<char, std::uint8_t> kLegend = {{'r', 0x44}, {'c', 0x70}, {'B', 0xCF}, {'w', 0x4F}};

TEST_F(Title, TheCardsMeetAfterTheSlide) {
  std::vector<std::string> text(25), attrs(25);
  Ace(text, attrs, 34, 12);
  King(text, attrs, 42, 12);
  // The first vertical tone starts at 33 steps of 70 ms; the screen then is
  // the slide's last.
  EXPECT_TRUE(Matches(FrameAt(2310).cells, Picture{text, attrs, kLegend, 'r'}));
}

TEST_F(Title, TheCardsPartAndTheBannerShows) {
  std::vector<std::string> text(25), attrs(25);
  Put(text, attrs, 31, 7, "B L A C K J A C K", 'B');
  Put(text, attrs, 31, 8, "       2 1          ", 'B');
  Ace(text, attrs, 34, 10);
  King(text, attrs, 42, 14);
  Put(text, attrs, 31, 20, "       B Y          ", 'w');
  Put(text, attrs, 31, 21, "Z A R N O V E K       ", 'w');
  EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, kLegend, 'r'}));
  EXPECT_TRUE(Matches(FrameAt(2970).cells, Picture{text, attrs, kLegend, 'r'})) << "shown as the sirens begin";
}

TEST_F(Title, ToneForTone) {
  std::vector<Note> want;
  for (int k = 1; k <= 33; ++k) {
    want.push_back(Sound(640 + 8 * k, 20));
    want.push_back(Rest(50));
  }
  for (int hz : {824, 744, 664}) {
    want.push_back(Sound(hz, 20));
    want.push_back(Rest(200));
  }
  for (int sweep = 0; sweep < 3; ++sweep) {
    for (int hz = 1193; hz >= 633; hz -= 8) want.push_back(Sound(hz, 10));
    for (int hz = 641; hz <= 1209; hz += 8) want.push_back(Sound(hz, 10));
  }
  EXPECT_EQ(dev.Notes(), want);
  EXPECT_EQ(dev.NowMs(), 7260);
  EXPECT_EQ(dev.Tones().back().divisor, 0) << "ends with the speaker off";
}

TEST_F(Title, AKeyTypedDuringTheTitleWaitsForTheNextRead) {
  ScriptedDevice keys;
  ConsoleStart(keys);
  keys.PressAt(1000, 'q');
  FillScreen(4, 4);
  RunTitleSequence();
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyChar(), 'q');
}

}  // namespace
}  // namespace pc::test
