// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated console's rules, against the scripted device.
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/keys.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

using Console = OnConsole;

struct WriteCase {
  const char* name;
  std::vector<int> window;  // x1, y1, x2, y2; empty: the whole screen
  int column, row;          // where the text starts, in the window
  std::string text;
  int endColumn, endRow;    // the cursor afterwards, in the window
  std::vector<std::pair<std::pair<int, int>, char>> cells;  // screen cells that must hold a char
};

TEST_F(Console, WritingWrapsScrollsAndObeysControlCodes) {
  const std::vector<WriteCase> cases = {
      {"plain text", {}, 5, 3, "abc", 8, 3, {{{5, 3}, 'a'}, {{7, 3}, 'c'}}},
      {"past column 80 to the next row", {}, 79, 1, "xyz", 2, 2, {{{80, 1}, 'y'}, {{1, 2}, 'z'}}},
      {"last column wraps at once", {}, 80, 4, "q", 1, 5, {{{80, 4}, 'q'}}},
      {"bell writes nothing", {}, 10, 10, "a\ab", 12, 10, {{{10, 10}, 'a'}, {{11, 10}, 'b'}}},
      {"backspace steps left", {}, 10, 10, "ab\bc", 12, 10, {{{11, 10}, 'c'}}},
      {"backspace stops at the edge", {}, 1, 10, "\b\bx", 2, 10, {{{1, 10}, 'x'}}},
      {"line feed keeps the column", {}, 7, 2, "a\nb", 9, 3, {{{7, 2}, 'a'}, {{8, 3}, 'b'}}},
      {"carriage return to the edge", {}, 7, 2, "ab\rc", 2, 2, {{{1, 2}, 'c'}, {{8, 2}, 'b'}}},
      {"wrap inside a window", {11, 5, 15, 8}, 4, 1, "abcd", 3, 2,
       {{{14, 5}, 'a'}, {{15, 5}, 'b'}, {{11, 6}, 'c'}, {{12, 6}, 'd'}}},
      {"edges of a window for control codes", {11, 5, 15, 8}, 3, 2, "\r\bz", 2, 2,
       {{{11, 6}, 'z'}}},
  };
  for (const auto& c : cases) {
    ConsoleStart(dev);
    if (!c.window.empty()) SetWindow(c.window[0], c.window[1], c.window[2], c.window[3]);
    MoveCursor(c.column, c.row);
    WriteText(c.text);
    EXPECT_EQ(CursorColumn(), c.endColumn) << c.name;
    EXPECT_EQ(CursorRow(), c.endRow) << c.name;
    const ScreenImage s = Screen();
    for (const auto& [at, ch] : c.cells)
      EXPECT_EQ(CharAt(s, at.first, at.second), ch) << c.name << " at " << at.first << "," << at.second;
  }
}

TEST_F(Console, ScrollingMovesOnlyTheWindowAndBlanksTheNewRowInTheCurrentColours) {
  // Mark every cell with its row so that moved rows can be told apart.
  for (int r = 1; r <= 25; ++r) {
    MoveCursor(1, r);
    WriteText(std::string(r == 25 ? 79 : 80, static_cast<char>('a' + r - 1)));
  }
  SetWindow(21, 3, 30, 5);
  SetTextColour(14);
  SetTextBackground(1);
  MoveCursor(10, 3);
  WriteText("Z");  // at the window's last cell: the window scrolls
  const ScreenImage s = Screen();
  EXPECT_EQ(CharAt(s, 21, 3), 'd');  // row 4 moved up
  EXPECT_EQ(CharAt(s, 30, 4), 'Z');  // the write itself, moved up with its row
  EXPECT_EQ(CharAt(s, 25, 5), ' ');
  EXPECT_EQ(AttrAt(s, 25, 5), 0x1E);
  EXPECT_EQ(CharAt(s, 20, 3), 'c');  // outside the window: untouched
  EXPECT_EQ(CharAt(s, 31, 5), 'e');
  EXPECT_EQ(CharAt(s, 25, 6), 'f');
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);
}

TEST_F(Console, LineFeedOnTheLastRowScrollsTheWholeScreen) {
  MoveCursor(1, 1);
  WriteText("top");
  MoveCursor(5, 25);
  WriteText("end\n");
  const ScreenImage s = Screen();
  EXPECT_EQ(Text(s, 24, 5, 7), "end");
  EXPECT_EQ(Text(s, 1, 1, 3), "   ");
  EXPECT_EQ(CursorColumn(), 8);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(Console, ColoursFollowTheAttributeRules) {
  struct Case {
    int foreground, background;
    std::uint8_t attribute;
  } cases[] = {
      {15, 4, 0x4F}, {143, 0, 0x8F}, {132, 15, 0xF4}, {16, 1, 0x90}, {7, 9, 0x17}, {256 + 14, 2, 0x2E},
  };
  for (const auto& c : cases) {
    TextAttribute = 0x07;
    SetTextColour(c.foreground);
    SetTextBackground(c.background);
    EXPECT_EQ(TextAttribute, c.attribute) << c.foreground << " on " << c.background;
  }
  // The background keeps the blink and the foreground.
  TextAttribute = 0x8C;
  SetTextBackground(3);
  EXPECT_EQ(TextAttribute, 0xBC);
  // A foreground below 16 clears the blink.
  SetTextColour(2);
  EXPECT_EQ(TextAttribute, 0x32);
}

TEST_F(Console, PositionsOutsideTheWindowAreIgnored) {
  SetWindow(10, 5, 20, 8);
  MoveCursor(3, 2);
  for (auto [c, r] : {std::pair{0, 1}, {1, 0}, {12, 1}, {1, 5}, {-1, -1}}) {
    MoveCursor(c, r);
    EXPECT_EQ(CursorColumn(), 3) << c << "," << r;
    EXPECT_EQ(CursorRow(), 2) << c << "," << r;
  }
  MoveCursor(11, 4);
  EXPECT_EQ(CursorColumn(), 11);
  EXPECT_EQ(CursorRow(), 4);
}

TEST_F(Console, BadWindowsAreIgnoredAndGoodOnesHomeTheCursor) {
  SetWindow(10, 5, 20, 8);
  MoveCursor(4, 3);
  for (auto w : {std::vector{0, 1, 80, 25}, {1, 1, 81, 25}, {5, 1, 4, 25}, {1, 9, 80, 8}, {1, 1, 80, 26}}) {
    SetWindow(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(CursorColumn(), 4);
    EXPECT_EQ(CursorRow(), 3);
  }
  SetWindow(1, 1, 80, 25);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  SetWindow(80, 25, 80, 25);  // one cell is a window
  WriteText("x");
  EXPECT_EQ(CharAt(Screen(), 80, 25), ' ');  // it scrolled away at once
}

TEST_F(Console, ClearWindowFillsOnlyTheWindowInTheCurrentColours) {
  SetWindow(3, 3, 5, 4);
  SetTextColour(15);
  SetTextBackground(4);
  MoveCursor(2, 2);
  ClearWindow();
  const ScreenImage s = Screen();
  EXPECT_EQ(AttrAt(s, 3, 3), 0x4F);
  EXPECT_EQ(AttrAt(s, 5, 4), 0x4F);
  EXPECT_EQ(AttrAt(s, 6, 4), 0x07);
  EXPECT_EQ(AttrAt(s, 3, 5), 0x07);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(Console, WriteNumberRightAlignsSignedDecimal) {
  struct Case {
    long value;
    int width;
    const char* shown;
  } cases[] = {{1000, 4, "1000"}, {50, 4, "  50"}, {12345, 4, "12345"}, {-20, 0, "-20"}, {0, 0, "0"}, {-7, 3, " -7"}};
  for (const auto& c : cases) {
    MoveCursor(1, 1);
    WriteText("          ");
    MoveCursor(1, 1);
    WriteNumber(c.value, c.width);
    EXPECT_EQ(Text(Screen(), 1, 1, static_cast<int>(std::string(c.shown).size())), c.shown);
    EXPECT_EQ(CursorColumn(), 1 + static_cast<int>(std::string(c.shown).size()));
  }
}

struct LineCase {
  const char* name;
  std::vector<std::uint16_t> keys;
  int max;
  std::string result;
  std::string echo;  // row 1 from column 1 afterwards
};

TEST_F(Console, ReadLineEditsEchoesAndKeepsTheFirstMaxCharacters) {
  using namespace key;
  auto k = [](char c) { return KeyWordForChar(static_cast<std::uint8_t>(c)); };
  const std::vector<LineCase> cases = {
      {"plain", {k('a'), k('b'), Enter}, 255, "ab", "ab"},
      {"empty", {Enter}, 255, "", ""},
      {"backspace", {k('a'), k('b'), Backspace, k('c'), Enter}, 255, "ac", "ac"},
      {"backspace on nothing", {Backspace, k('x'), Enter}, 255, "x", "x"},
      {"esc removes all", {k('a'), k('b'), Esc, k('z'), Enter}, 255, "z", "z"},
      {"controls and extended keys are not typed", {k('a'), Tab, Up, F(1), k('\x01'), k('b'), Enter}, 255, "ab", "ab"},
      {"max cuts the result, not the echo", {k('1'), k('2'), k('3'), Enter}, 2, "12", "123"},
      {"characters above 127 are typed", {KeyWord(0, 130), KeyWord(0, 255), Enter}, 255, "\x82\xFF", "é\u00A0"},
  };
  for (const auto& c : cases) {
    ScriptedDevice keys;
    ConsoleStart(keys);
    for (auto w : c.keys) keys.Press(w);
    std::string line = "junk";
    ReadLine(line, c.max);
    EXPECT_EQ(line, c.result) << c.name;
    std::string want = c.echo;
    const ScreenImage s = Screen();
    std::string shown = Text(s, 1);
    shown.erase(shown.find_last_not_of(' ') + 1);
    want.erase(want.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, want) << c.name;
    EXPECT_EQ(CursorRow(), 2) << c.name << ": Enter ends with a line end";
    EXPECT_EQ(CursorColumn(), 1) << c.name;
  }
}

TEST_F(Console, ReadLineErasesWhatItRemovesAcrossTheWrap) {
  // The name prompt's field starts in column 50: 31 characters fill row 12,
  // the rest wrap to row 13.
  const std::string typed = "0123456789012345678901234567890123";
  struct Case {
    const char* what;
    std::size_t count;
    std::vector<std::uint16_t> edit;
    std::string result;
    std::string row12;  // columns 50 to 80 afterwards
  } cases[] = {
      {"32 typed, Backspace twice, Z", 32, {key::Backspace, key::Backspace, KeyWordForChar('Z')},
       typed.substr(0, 30) + "Z", typed.substr(0, 30) + "Z"},
      {"34 typed, Esc", 34, {key::Esc}, "", std::string(31, ' ')},
      {"31 typed, Backspace", 31, {key::Backspace}, typed.substr(0, 30), typed.substr(0, 30) + " "},
  };
  for (const Case& c : cases) {
    ScriptedDevice keys;
    ConsoleStart(keys);
    for (std::size_t i = 0; i < c.count; ++i) keys.Press(KeyWordForChar(static_cast<std::uint8_t>(typed[i])));
    for (auto w : c.edit) keys.Press(w);
    keys.Press(key::Enter);
    MoveCursor(50, 12);
    std::string line;
    ReadLine(line, 255);
    EXPECT_EQ(line, c.result) << c.what;
    EXPECT_EQ(Text(Screen(), 12, 50, 80), c.row12) << c.what;
    EXPECT_EQ(Text(Screen(), 13), std::string(80, ' ')) << c.what;
  }
}

TEST_F(Console, ReadLineStopsTakingCharactersAt126) {
  for (int i = 0; i < 130; ++i) dev.Press(KeyWordForChar('x'));
  dev.Press(key::Enter);
  std::string line;
  ReadLine(line, 255);
  EXPECT_EQ(line, std::string(126, 'x'));
  EXPECT_EQ(CharAt(Screen(), 46, 2), 'x');  // 126 echoed: 80 on row 1, 46 on row 2
  EXPECT_EQ(CharAt(Screen(), 47, 2), ' ');
}

TEST_F(Console, ReadKeyCharGivesZeroThenTheScanCodeAtOnce) {
  dev.Press(key::Up).Type("a");
  EXPECT_EQ(ReadKeyChar(), 0);
  const long before = dev.NowMs();
  EXPECT_TRUE(KeyWaiting());  // the scan code is waiting
  EXPECT_EQ(ReadKeyChar(), 0x48);
  EXPECT_EQ(ReadKeyChar(), 'a');
  EXPECT_EQ(dev.NowMs(), before);
}

TEST_F(Console, KeyWaitingConsumesNothing) {
  dev.Type("q");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyChar(), 'q');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(Console, BiosReadBypassesThePendingScanCode) {
  dev.Press(key::F(1)).Press(key::Esc);
  EXPECT_EQ(ReadKeyChar(), 0);       // F1's scan code now pending
  EXPECT_EQ(BiosReadKey(), key::Esc);
  EXPECT_EQ(ReadKeyChar(), 0x3B);    // still pending
}

TEST_F(Console, KeysTypedDuringAPauseWaitForTheNextRead) {
  dev.PressAt(30, KeyWordForChar('k'));
  PauseMs(100);
  EXPECT_EQ(dev.NowMs(), 100);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyChar(), 'k');
}

TEST_F(Console, TheBreakEndsTheNextReadOrWriteWithCaretC) {
  struct Case {
    const char* name;
    void (*next)();
  } cases[] = {
      {"write", [] { WriteText("x"); }},
      {"key read", [] { ReadKeyChar(); }},
      {"key test", [] { KeyWaiting(); }},
      {"line read", [] { std::string s; ReadLine(s, 10); }},
      {"clear", [] { ClearWindow(); }},
  };
  for (const auto& c : cases) {
    ScriptedDevice keys;
    ConsoleStart(keys);
    keys.PressAt(10, KeyWordForChar('a')).BreakAt(20).PressAt(30, KeyWordForChar('c'));
    MoveCursor(1, 5);
    PauseMs(50);  // takes the keys and the break in, but does not act on them
    EXPECT_EQ(keys.NowMs(), 50) << c.name;
    const ProgramExit exit = ExitOf(c.next);
    EXPECT_EQ(exit.code, 255) << c.name;
    EXPECT_EQ(exit.farewell, "^C") << c.name;
    EXPECT_FALSE(exit.runtimeError) << c.name;
    EXPECT_EQ(Text(Screen(), 5, 1, 3), "^C ") << c.name;
    EXPECT_EQ(CursorRow(), 6) << c.name;
    EXPECT_EQ(CursorColumn(), 1) << c.name;
  }
}

TEST_F(Console, ABreakWhileWaitingForAKeyEndsAtOnce) {
  dev.Break().Type("z");
  EXPECT_EQ(ExitOf([] { ReadKeyChar(); }).code, 255);
  EXPECT_FALSE(dev.ScriptDone());  // "z" was never read
}

TEST_F(Console, ABreakDuringABiosReadSurfacesAtTheNextWrite) {
  dev.Break();
  EXPECT_EQ(BiosReadKey(), 0);  // the key word the break leaves
  EXPECT_EQ(ExitOf([] { WriteText("x"); }).code, 255);
}

TEST_F(Console, ToneOnUsesTheTimerDivisorAndIgnoresLowFrequencies) {
  struct Case {
    int hz;
    int divisor;  // -1: ignored
  } cases[] = {{784, 1521}, {1176, 1014}, {65, 18356}, {19, 62799}, {18, -1}, {0, -1}, {-5, -1}};
  for (const auto& c : cases) {
    dev.ClearTones();
    ToneOn(c.hz);
    if (c.divisor < 0) {
      EXPECT_TRUE(dev.Tones().empty()) << c.hz;
    } else {
      ASSERT_EQ(dev.Tones().size(), 1u) << c.hz;
      EXPECT_EQ(dev.Tones()[0].divisor, c.divisor) << c.hz;
    }
  }
  ToneOff();
  EXPECT_EQ(dev.Tones().back().divisor, 0);
}

TEST_F(Console, PausesKeepAbsoluteTimeAndTonesLandOnTheSchedule) {
  for (int i = 0; i < 1000; ++i) {
    ToneOn(500 + i);
    PauseMs(2);
  }
  ToneOff();
  EXPECT_EQ(dev.NowMs(), 2000);
  ASSERT_EQ(dev.Tones().size(), 1001u);
  EXPECT_EQ(dev.Tones()[999].atMs, 1998);
  EXPECT_EQ(dev.Tones()[1000].atMs, 2000);
}

TEST_F(Console, APauseHoldsTheTimeTheScreenTakesToGoOut) {
  // Long after the last pause, as a sound that follows a key is.
  dev.PresentTakes(3).PressAt(1000, KeyWordForChar('k'));
  ReadKeyChar();
  for (int i = 0; i < 3; ++i) {
    WriteText("x");
    ToneOn(600);
    PauseMs(20);
    ToneOff();
    PauseMs(50);
  }
  ASSERT_EQ(dev.Tones().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(dev.Tones()[i].atMs, 1000 + i / 2 * 70 + i % 2 * 20) << i;
}

TEST_F(Console, TheBellIsASpeakerToneAndMovesNothing) {
  MoveCursor(5, 5);
  WriteText("\a");
  EXPECT_EQ(CursorColumn(), 5);
  ASSERT_EQ(dev.Tones().size(), 2u);
  EXPECT_NE(dev.Tones()[0].divisor, 0);
  EXPECT_EQ(dev.Tones()[1].divisor, 0);
  EXPECT_GT(dev.Tones()[1].atMs, dev.Tones()[0].atMs);
}

TEST_F(Console, CursorShapeWordsShowAsBlockUnderlineOrHiddenOnTheirScanLines) {
  // Scan lines 0-7 are a CGA cell's and are scaled to the 16-line cell;
  // larger ones are the adapter's own. A first line below the last shows
  // nothing.
  struct Case {
    std::uint16_t word;
    CursorLook look;
    int first, last;
  } cases[] = {{0x0607, CursorLook::Underline, 13, 14}, {0x0107, CursorLook::Block, 3, 14},
               {0x2001, CursorLook::Hidden, 1, 2},     {0x0B0C, CursorLook::Underline, 11, 12},
               {0x010C, CursorLook::Block, 1, 12},     {0x2607, CursorLook::Hidden, 13, 14},
               {0x0000, CursorLook::Block, 0, 0},      {0x0707, CursorLook::Underline, 14, 14},
               {0x0502, CursorLook::Underline, 11, 4},  {0x0F0A, CursorLook::Underline, 15, 10}};
  for (const auto& c : cases) {
    BiosSetCursorType(c.word);
    EXPECT_EQ(BiosCursorType(), c.word);
    PauseMs(1);  // presents
    ASSERT_FALSE(dev.Frames().empty());
    const auto& shot = dev.Frames().back();
    EXPECT_EQ(shot.cursor, c.look) << std::hex << c.word;
    EXPECT_EQ(shot.cursorFirstLine, c.first) << std::hex << c.word;
    EXPECT_EQ(shot.cursorLastLine, c.last) << std::hex << c.word;
  }
}

TEST_F(Console, FramesArePresentedOnlyBeforeWaitsAndOnlyWhenChanged) {
  WriteText("one");
  WriteText("two");
  EXPECT_TRUE(dev.Frames().empty());
  PauseMs(5);
  ASSERT_EQ(dev.Frames().size(), 1u);
  EXPECT_EQ(Text(dev.Frames()[0].cells, 1, 1, 6), "onetwo");
  EXPECT_EQ(dev.Frames()[0].cursorColumn, 6);
  PauseMs(5);
  KeyWaiting();
  EXPECT_EQ(dev.Frames().size(), 1u);
  MoveCursor(1, 2);
  KeyWaiting();
  EXPECT_EQ(dev.Frames().size(), 2u);
}

TEST_F(Console, ScreenImageRoundTripsAndStartsBlankGrey) {
  ScreenImage image = Screen();
  EXPECT_EQ(image[0], ' ');
  EXPECT_EQ(image[1], 0x07);
  EXPECT_FALSE(IsMonochrome());
  EXPECT_EQ(ScreenColumns(), 80);
  image[2 * (80 * 24 + 79)] = 'Q';
  image[2 * (80 * 24 + 79) + 1] = 0x9E;
  PutScreenImage(image);
  EXPECT_EQ(CharAt(Screen(), 80, 25), 'Q');
  EXPECT_EQ(AttrAt(Screen(), 80, 25), 0x9E);
}

TEST_F(Console, FatalErrorsShowTheRuntimeErrorLineAndCarryTheCode) {
  MoveCursor(1, 10);
  const ProgramExit exit = ExitOf([] { FatalError(100, "LoadHighScores"); });
  EXPECT_EQ(exit.code, 100);
  EXPECT_EQ(exit.farewell, "Runtime error 100 at LoadHighScores.");
  EXPECT_TRUE(exit.runtimeError);
  EXPECT_EQ(Text(Screen(), 10, 1, 36), "Runtime error 100 at LoadHighScores.");
  // Not shown yet, as the game does not wait again; the host may show it.
  const std::size_t shown = dev.Frames().size();
  const Frame last = CurrentFrame();
  EXPECT_EQ(dev.Frames().size(), shown);
  EXPECT_EQ(Text(*last.cells, 10, 1, 36), "Runtime error 100 at LoadHighScores.");
  EXPECT_EQ(last.cursorColumn, 0);
  EXPECT_EQ(last.cursorRow, 10);
  EXPECT_EQ(last.cursor, CursorLook::Underline);
}

TEST(Utf8, EveryGlyphComesBackFromItsEncoding) {
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(DecodeUtf8(Utf8(glyph)), std::u32string(1, glyph)) << "code " << code;
  }
  EXPECT_EQ(DecodeUtf8(Utf8(0x1F600)), U"\U0001F600");  // four bytes
}

TEST(Utf8, EachByteThatMakesNoCharacterIsOneReplacement) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string chars;
  };
  const std::vector<Case> cases = {
      {"stray continuation", "a\x80" "b", U"a\uFFFD" "b"},
      {"cut short by a letter, which counts", "\xc3" "a", U"\uFFFD" "a"},
      {"cut short by the end", "a\xe2\x99", U"a\uFFFD"},
      {"overlong", "\xe0\x80\xaf", U"\uFFFD"},
      {"surrogate", "\xed\xa0\x80", U"\uFFFD"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", U"\uFFFD"},
      {"byte that starts nothing", "\xff\xc0", U"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.chars) << c.name;
}

}  // namespace
}  // namespace pc::test
