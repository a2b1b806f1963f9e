// SPDX-License-Identifier: GPL-2.0-or-later
// The window stack: frames, titles, the cleared inside, and closing.
#include <cstdlib>

#include "screen/primitives.h"
#include "state/globals.h"
#include "tests/support/fixture.h"
#include "windows/windows.h"

namespace pc::test {
namespace {

using Windows = OnConsoleWithWindows;

TEST_F(Windows, TheTopTenWindow) {
  FillScreen(15, 0);
  OpenWindow("TOP TEN SCORES", 18, 2, 62, 25, 15, 4, 15, 4, 2);
  std::vector<std::string> text(25), attrs(25);
  text[1] = std::string(17, ' ') + "╔" + std::string() + "═════════════ TOP TEN SCORES ══════════════╗";
  for (int r = 3; r <= 24; ++r) text[r - 1] = std::string(17, ' ') + "║" + std::string(43, ' ') + "║";
  text[24] = std::string(17, ' ') + "╚═══════════════════════════════════════════╝";
  for (int r = 2; r <= 25; ++r) attrs[r - 1] = std::string(17, 'k') + std::string(45, 'r');
  EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, {{'k', 0x0F}, {'r', 0x4F}}, 'k'}));
  EXPECT_EQ(Text(Screen(), 2, 32, 47), " TOP TEN SCORES ");
  // The inside is the console's window now, the cursor at its top-left.
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  WriteAt("x", 1, 1, 15, 4);
  EXPECT_EQ(CharAt(Screen(), 19, 3), 'x');
  MoveCursor(44, 1);
  EXPECT_EQ(CursorColumn(), 2) << "column 44 lies outside the inside";
  EXPECT_EQ(WinLevel, 1);
  EXPECT_EQ(WinX1, 19);
  EXPECT_EQ(WinY2, 24);
}

TEST_F(Windows, ClosingPutsEverythingBack) {
  FillScreen(14, 1);
  WriteAt("underneath", 5, 5, 12, 3);
  MoveCursor(7, 9);
  const ScreenImage before = Screen();
  OpenWindow("TOP TEN SCORES", 18, 2, 62, 25, 15, 4, 15, 4, 2);
  SetWindow(1, 1, 80, 25);  // outside writes come back too
  WriteAt("scribble", 1, 1, 2, 2);
  SetWindow(WinX1, WinY1, WinX2, WinY2);
  CloseWindow();
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 9);
  EXPECT_EQ(WinLevel, 0);
  // The colours are the window stack's own start values, not the console's.
  EXPECT_EQ(TextAttribute, 0x0F);
  EXPECT_EQ(WinFg, 15);
  EXPECT_EQ(WinBg, 0);
  MoveCursor(80, 25);
  EXPECT_EQ(CursorColumn(), 80) << "the whole screen is the window again";
}

TEST_F(Windows, NestedWindowsCloseInReverseOrder) {
  OpenWindow("", 1, 1, 40, 10, 14, 1, 15, 0, 1);
  MoveCursor(3, 2);
  const ScreenImage inFirst = Screen();
  OpenWindow("two", 10, 5, 70, 20, 0, 7, 4, 7, 3);
  CloseWindow();
  EXPECT_EQ(Screen(), inFirst);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(TextAttribute, 0x1E);
  EXPECT_EQ(WinX2, 39);
}

TEST_F(Windows, TitlesFitOrAreLeftOut) {
  struct Case {
    std::string title;
    int x1, x2;
    int column;  // where the title's leading space stands; 0: not drawn
  } cases[] = {
      {std::string(39, 't'), 10, 54, 12}, {std::string(40, 't'), 10, 54, 0}, {"", 10, 15, 11},
      {"", 10, 14, 0}, {"ab", 1, 80, 38},
  };
  for (const auto& c : cases) {
    ScriptedDevice screen;
    ConsoleStart(screen);
    InitWindows();
    FillScreen(7, 0);
    DrawTitle(c.title, c.x1, 3, c.x2, 8, 15, 4);
    const ScreenImage s = Screen();
    for (int col = 1; col <= 80; ++col) {
      const bool inTitle = c.column != 0 && col >= c.column && col < c.column + static_cast<int>(c.title.size()) + 2;
      EXPECT_EQ(AttrAt(s, col, 3), inTitle ? 0x4F : 0x07) << c.title.size() << " at " << col;
    }
  }
}

TEST_F(Windows, FrameStyles) {
  struct Case {
    int style;
    const char* top;
    const char* middle;
    const char* bottom;
  } cases[] = {
      {1, "┌───┐", "│   │", "└───┘"}, {2, "╔═══╗", "║   ║", "╚═══╝"}, {3, "╒═══╕", "│   │", "╘═══╛"},
      {4, "╓───╖", "║   ║", "╙───╜"}, {5, "▄▄▄▄▄", "▐   ▌", "▀▀▀▀▀"}, {6, "▄▄▄▄▄", "▌   ▐", "▀▀▀▀▀"},
      {7, "█████", "█   █", "█████"},
  };
  for (const auto& c : cases) {
    ScriptedDevice screen;
    ConsoleStart(screen);
    InitWindows();
    OpenWindow("", 3, 3, 7, 6, 7, 0, 15, 1, c.style);
    const ScreenImage s = Screen();
    EXPECT_EQ(Text(s, 3, 3, 7), c.top) << c.style;
    EXPECT_EQ(Text(s, 4, 3, 7), c.middle) << c.style;
    EXPECT_EQ(Text(s, 5, 3, 7), c.middle) << c.style;
    EXPECT_EQ(Text(s, 6, 3, 7), c.bottom) << c.style;
    CloseWindow();
  }
}

TEST_F(Windows, StyleZeroClearsTheWholeAreaAndDrawsNoTitle) {
  FillScreen(7, 0);
  OpenWindow("ignored", 5, 5, 10, 7, 14, 1, 15, 4, 0);
  const ScreenImage s = Screen();
  for (int r = 4; r <= 8; ++r)
    for (int col = 4; col <= 11; ++col) {
      const bool inside = r >= 5 && r <= 7 && col >= 5 && col <= 10;
      EXPECT_EQ(AttrAt(s, col, r), inside ? 0x1E : 0x07) << col << "," << r;
      EXPECT_EQ(CharAt(s, col, r), ' ');
    }
  EXPECT_EQ(WinX1, 5);
  EXPECT_EQ(WinY2, 7);
}

TEST_F(Windows, AThinFrameHasOneInsideRow) {
  OpenWindow("", 10, 10, 20, 12, 7, 0, 15, 0, 1);
  const ScreenImage s = Screen();
  EXPECT_EQ(Text(s, 10, 10, 20), "┌───  ────┐");  // an empty title is two spaces
  EXPECT_EQ(Text(s, 11, 10, 20), "│         │");
  EXPECT_EQ(Text(s, 12, 10, 20), "└─────────┘");
  EXPECT_EQ(WinY1, 11);
  EXPECT_EQ(WinY2, 11);
}

TEST_F(Windows, TheTwoHundredAndFirstWindowEndsTheProgram) {
  for (int i = 1; i <= 200; ++i) OpenWindow("", 1, 1, 80, 25, 7, 0, 7, 0, 0);
  EXPECT_EQ(WinLevel, 200);
  MoveCursor(1, 5);
  const ProgramExit exit = ExitOf([] { OpenWindow("", 1, 1, 80, 25, 7, 0, 7, 0, 0); });
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(exit.farewell, " Windows are already nested to maximum level ");
  EXPECT_EQ(Text(Screen(), 5, 1, 45), " Windows are already nested to maximum level ");
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(WinLevel, 200);
  ASSERT_FALSE(dev.Tones().empty()) << "the bell";
}

TEST_F(Windows, NoMemoryForABlockIsRuntimeError203) {
  WindowBlockAllocator = [](std::size_t) -> void* { return nullptr; };
  const ProgramExit exit = ExitOf([] { OpenWindow("x", 1, 1, 10, 10, 7, 0, 7, 0, 1); });
  EXPECT_EQ(exit.code, 203);
  EXPECT_EQ(WinLevel, 0);
}

TEST_F(Windows, ClosingWithNothingOpenChangesNothing) {
  WriteAt("here", 1, 1, 7, 0);
  const ScreenImage before = Screen();
  CloseWindow();
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(WinLevel, 0);
}

}  // namespace
}  // namespace pc::test
