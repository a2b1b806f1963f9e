// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/console.h"

#include <algorithm>
#include <deque>

#include "console/cells.h"

namespace {

using pc::Device;
using pc::Input;
using pc::Time;

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kStartAttribute = 0x07;  // light grey on black
constexpr int kLineMax = 126;  // what the line editor takes before it stops echoing

// The bell is the speaker's, as on the PC; a short gap keeps two bells apart.
constexpr int kBellHz = 896;
constexpr int kBellMs = 200;
constexpr int kBellGapMs = 40;

// A pause that starts this soon after the previous deadline continues the
// schedule, so runs of short pauses (tunes, sweeps) keep absolute time.
constexpr auto kOnSchedule = std::chrono::milliseconds(25);

struct Console {
  Device* device = nullptr;
  pc::ScreenImage video{};
  // The clip window and the cursor, 0-based whole-screen coordinates.
  int x1 = 0, y1 = 0, x2 = pc::kColumns - 1, y2 = pc::kRows - 1;
  int cx = 0, cy = 0;
  std::uint16_t cursorType = pc::kNormalCursorType;
  std::deque<std::uint16_t> keys;
  std::uint8_t pendingScan = 0;
  bool breakSeen = false;
  bool dirty = true;
  Time schedule{};
};

Console con;

Device& Dev() {
  if (con.device == nullptr) throw pc::ProgramExit{1, "console used before start"};
  return *con.device;
}

void Put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
  const int at = pc::CellIndex(x, y);
  con.video[pc::CodeByte(at)] = ch;
  con.video[pc::AttributeByte(at)] = attr;
  con.dirty = true;
}

void ScrollUp() {
  for (int y = con.y1; y < con.y2; ++y) {
    for (int x = con.x1; x <= con.x2; ++x) {
      const int to = pc::CellIndex(x, y);
      const int from = pc::CellIndex(x, y + 1);
      con.video[pc::CodeByte(to)] = pc::CodeAt(con.video, from);
      con.video[pc::AttributeByte(to)] = pc::AttributeAt(con.video, from);
    }
  }
  for (int x = con.x1; x <= con.x2; ++x) Put(x, con.y2, kBlank, TextAttribute);
}

void LineFeed() {
  if (++con.cy > con.y2) {
    con.cy = con.y2;
    ScrollUp();
  }
}

pc::CursorLook Look() {
  const int start = con.cursorType >> 8;
  const int end = con.cursorType & 0xFF;
  if (start & 0x20) return pc::CursorLook::Hidden;
  // A shape that starts in the lower half of the cell is the underline.
  return start * 2 > end ? pc::CursorLook::Underline : pc::CursorLook::Block;
}

// The cursor type as the colour adapter draws it in its 16-line cell. The
// BIOS takes lines 0-7 for a CGA's 8-line cell and scales them: the foot of
// the cell, line 7, becomes 14 (line 15 stays free between rows, as in the
// adapter's own 13-14 underline), and the start keeps to its half of the
// pair, so 6-7 gives 13-14 and 1-7 gives 3-14. Larger values are taken as
// the adapter's own lines.
struct ScanLines {
  int first, last;
};

ScanLines Lines() {
  const int start = (con.cursorType >> 8) & 0x1F;
  const int end = con.cursorType & 0x1F;
  if (start >= 8 || end >= 8) return {start, end};
  if (start > end) return {start * 2 + 1, end * 2};  // still none
  return {std::min(start * 2 + 1, end * 2), end * 2};
}

void PresentIfChanged() {
  if (!con.dirty) return;
  con.dirty = false;
  Dev().Present(pc::CurrentFrame());
}

void TakeInput(const Input& in) {
  switch (in.kind) {
    case Input::Key:
      con.keys.push_back(in.key);
      break;
    case Input::Break:
      // Ctrl-Break leaves a zero key word behind, as the BIOS does, so that a
      // BIOS-level read returns and the next console call sees the break.
      con.breakSeen = true;
      con.keys.push_back(0);
      break;
    case Input::Quit:
      throw pc::ProgramExit{in.exitCode, ""};
    case Input::Nothing:
      break;
  }
}

void WaitForInput() {
  PresentIfChanged();
  TakeInput(Dev().WaitInput(std::nullopt));
}

void Poll() {
  PresentIfChanged();
  Device& d = Dev();
  TakeInput(d.WaitInput(d.Now()));
}

Time ScheduleNow() {
  const Time now = Dev().Now();
  if (now >= con.schedule && now - con.schedule <= kOnSchedule) return con.schedule;
  return now;
}

void Emit(std::uint8_t ch);

void RawWrite(const std::string& text) {
  for (unsigned char ch : text) Emit(ch);
}

// Every console read and write starts here.
void CheckBreak() {
  if (!con.breakSeen) return;
  con.breakSeen = false;
  con.keys.clear();
  con.pendingScan = 0;
  RawWrite("^C\r\n");
  throw pc::ProgramExit{255, "^C"};
}

void Bell() {
  ToneOn(kBellHz);
  PauseMs(kBellMs);
  ToneOff();
  PauseMs(kBellGapMs);
}

void Emit(std::uint8_t ch) {
  con.dirty = true;
  switch (ch) {
    case 7:
      Bell();
      break;
    case 8:
      if (con.cx > con.x1) --con.cx;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      con.cx = con.x1;
      break;
    default:
      Put(con.cx, con.cy, ch, TextAttribute);
      if (++con.cx > con.x2) {
        con.cx = con.x1;
        LineFeed();
      }
  }
}

// Takes back the last character the line editor echoed. One that wrapped
// stands at the right edge of the row above the cursor, where Backspace's
// code would not take it.
void EraseEchoed() {
  if (con.cx > con.x1) {
    RawWrite("\b \b");
  } else if (con.cy > con.y1) {
    --con.cy;
    con.cx = con.x2;
    Put(con.cx, con.cy, kBlank, TextAttribute);
  }
}

std::uint16_t NextKeyWord() {
  while (con.keys.empty()) WaitForInput();
  const std::uint16_t word = con.keys.front();
  con.keys.pop_front();
  return word;
}

}  // namespace

std::uint8_t TextAttribute = kStartAttribute;

namespace pc {

void ConsoleStart(Device& device) {
  con = Console{};
  con.device = &device;
  con.video = Filled(kBlank, kStartAttribute);
  TextAttribute = kStartAttribute;
}

void FatalError(int code, const std::string& where) {
  const std::string line = "Runtime error " + std::to_string(code) + " at " + where + ".";
  RawWrite(line + "\r\n");
  throw ProgramExit{code, line, true};
}

Frame CurrentFrame() {
  const ScanLines lines = Lines();
  return Frame{&con.video, con.cx, con.cy, Look(), lines.first, lines.last};
}

}  // namespace pc

void MoveCursor(int column, int row) {
  const int x = con.x1 + column - 1;
  const int y = con.y1 + row - 1;
  if (column < 1 || row < 1 || x > con.x2 || y > con.y2) return;
  con.cx = x;
  con.cy = y;
  con.dirty = true;
}

void SetTextColour(int colour) {
  colour &= 0xFF;
  TextAttribute = pc::Attribute(colour, pc::Background(TextAttribute), colour > 15);
}

void SetTextBackground(int colour) {
  TextAttribute = pc::Attribute(pc::Foreground(TextAttribute), colour, pc::BlinkBit(TextAttribute));
}

void ClearWindow() {
  CheckBreak();
  for (int y = con.y1; y <= con.y2; ++y)
    for (int x = con.x1; x <= con.x2; ++x) Put(x, y, kBlank, TextAttribute);
  con.cx = con.x1;
  con.cy = con.y1;
  con.dirty = true;
}

void SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || x1 > x2 || x2 > pc::kColumns || y1 < 1 || y1 > y2 || y2 > pc::kRows) return;
  con.x1 = x1 - 1;
  con.y1 = y1 - 1;
  con.x2 = x2 - 1;
  con.y2 = y2 - 1;
  con.cx = con.x1;
  con.cy = con.y1;
  con.dirty = true;
}

int CursorColumn() { return con.cx - con.x1 + 1; }
int CursorRow() { return con.cy - con.y1 + 1; }

void WriteText(const std::string& text) {
  CheckBreak();
  RawWrite(text);
}

void WriteNumber(long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  WriteText(digits);
}

void WriteLineEnd() { WriteText("\r\n"); }

void ReadLine(std::string& text, int max) {
  CheckBreak();
  // A scan code left over from an extended key is not part of a line.
  con.pendingScan = 0;
  std::string line;
  for (;;) {
    const std::uint16_t word = NextKeyWord();
    CheckBreak();
    const auto ch = static_cast<std::uint8_t>(word & 0xFF);
    if (ch == 13) break;
    if (ch == 8 || ch == 27) {
      const std::size_t keep = ch == 8 && !line.empty() ? line.size() - 1 : 0;
      while (line.size() > keep) {
        line.pop_back();
        EraseEchoed();
      }
    } else if (ch >= 32 && static_cast<int>(line.size()) < kLineMax) {
      line.push_back(static_cast<char>(ch));
      RawWrite(std::string(1, static_cast<char>(ch)));
    }
  }
  RawWrite("\r\n");
  text = line.substr(0, static_cast<std::size_t>(std::max(max, 0)));
}

bool KeyWaiting() {
  CheckBreak();
  if (con.keys.empty() && con.pendingScan == 0) {
    Poll();
    CheckBreak();
  }
  return !con.keys.empty() || con.pendingScan != 0;
}

std::uint8_t ReadKeyChar() {
  CheckBreak();
  if (con.pendingScan != 0) {
    const std::uint8_t scan = con.pendingScan;
    con.pendingScan = 0;
    return scan;
  }
  AwaitKey();
  const std::uint16_t word = NextKeyWord();
  const auto ch = static_cast<std::uint8_t>(word & 0xFF);
  if (ch == 0) con.pendingScan = static_cast<std::uint8_t>(word >> 8);
  return ch;
}

void AwaitKey() {
  CheckBreak();
  while (con.keys.empty() && con.pendingScan == 0) {
    WaitForInput();
    CheckBreak();
  }
}

void ToneOn(int hz) {
  // The timer's divisor is 16 bits wide: at 18 Hz and below it would not
  // fit, and the speaker keeps whatever it was doing.
  if (hz <= 18) return;
  const long divisor = std::max(1L, pc::kTimerHz / hz);
  Dev().Tone(static_cast<std::uint16_t>(divisor), ScheduleNow());
}

void ToneOff() { Dev().Tone(0, ScheduleNow()); }

void PauseMs(int ms) {
  if (ms <= 0) return;
  // The pause runs from the moment it is asked for: the time the screen
  // takes to go out is part of it, not added to the tone before it.
  const Time deadline = ScheduleNow() + std::chrono::milliseconds(ms);
  PresentIfChanged();
  con.schedule = deadline;
  Device& d = Dev();
  // A pause the screen took up whole still takes what came meanwhile.
  do TakeInput(d.WaitInput(deadline));
  while (d.Now() < deadline);
}

pc::TimeOfDay GetTime() { return Dev().ClockTime(); }

void BiosSetCursorType(std::uint16_t startEnd) {
  con.cursorType = startEnd;
  con.dirty = true;
}

std::uint16_t BiosCursorType() { return con.cursorType; }

std::uint16_t BiosReadKey() { return NextKeyWord(); }

bool IsMonochrome() { return false; }

int ScreenColumns() { return pc::kColumns; }

void GetScreenImage(pc::ScreenImage& image) { image = con.video; }

void PutScreenImage(const pc::ScreenImage& image) {
  con.video = image;
  con.dirty = true;
}
