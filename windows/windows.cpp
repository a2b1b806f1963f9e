// SPDX-License-Identifier: GPL-2.0-or-later
#include "windows/windows.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "console/console.h"
#include "console/errors.h"
#include "state/globals.h"

namespace {

// Top, right, bottom and left edge, then the corners: top-left, top-right,
// bottom-right, bottom-left.
constexpr std::array<std::array<unsigned char, 8>, 8> kFrameChars = {{
    {32, 32, 32, 32, 32, 32, 32, 32},
    {196, 179, 196, 179, 218, 191, 217, 192},
    {205, 186, 205, 186, 201, 187, 188, 200},
    {205, 179, 205, 179, 213, 184, 190, 212},
    {196, 186, 196, 186, 214, 183, 189, 211},
    {220, 221, 223, 222, 220, 220, 223, 223},
    {220, 222, 223, 221, 220, 220, 223, 223},
    {219, 219, 219, 219, 219, 219, 219, 219},
}};

std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v); }

}  // namespace

// Only the globals are set here; the console's own window and colours stay as they are. Level 0
// means nothing is saved, and since OpenWindow raises the level before storing, its blocks start
// at slot 1.
void InitWindows() {
  WinBg = 0;
  WinFg = 15;
  WinX1 = 1;
  WinY1 = 1;
  WinX2 = Byte(ScreenColumns());
  WinY2 = 25;
  WinLevel = 0;
}

void OpenWindow(const std::string& title, int x1, int y1, int x2, int y2, int fg, int bg, int frameFg,
                int frameBg, int frameStyle) {
  if (WinLevel == kMaxWindows) {
    const std::string message = " Windows are already nested to maximum level ";
    WriteText("\a");
    WriteText(message);
    WriteLineEnd();
    throw pc::ProgramExit{0, message};
  }
  // The allocation is checked before WinLevel goes up, so the level never counts a block that was
  // not obtained. CloseWindow releases the block with std::free, so the allocator must return
  // memory that suits it.
  void* memory = WindowBlockAllocator(sizeof(SavedWindow));
  if (memory == nullptr) pc::FatalError(pc::kHeapOverflow, "OpenWindow");
  ++WinLevel;
  SavedWindow* block = new (memory) SavedWindow{};
  SavedWindows[WinLevel] = block;
  // The screen, window and cursor are read before any drawing, which would change them.
  GetScreenImage(block->image);
  block->x1 = WinX1;
  block->y1 = WinY1;
  block->x2 = WinX2;
  block->y2 = WinY2;
  block->column = Byte(CursorColumn());
  block->row = Byte(CursorRow());
  block->fg = WinFg;
  block->bg = WinBg;
  // Set before the frame is drawn, because WinWriteAt goes back to WinFg and WinBg after each
  // piece of text.
  WinFg = Byte(fg);
  WinBg = Byte(bg);
  // Styles past the table draw no frame, like style 0.
  if (frameStyle >= 1 && frameStyle <= 7) {
    SetWindow(1, 1, 80, 25);  // frame and title go in screen coordinates
    DrawFrame(x1, y1, x2, y2, frameFg, frameBg, frameStyle);
    DrawTitle(title, x1, y1, x2, y2, frameFg, frameBg);
    // The inside leaves out the border: a frame from column 10 to 30 gives text columns 11 to 29.
    WinX1 = Byte(x1 + 1);
    WinY1 = Byte(y1 + 1);
    WinX2 = Byte(x2 - 1);
    WinY2 = Byte(y2 - 1);
  } else {
    WinX1 = Byte(x1);
    WinY1 = Byte(y1);
    WinX2 = Byte(x2);
    WinY2 = Byte(y2);
  }
  SetWindow(WinX1, WinY1, WinX2, WinY2);
  SetTextColour(fg);
  SetTextBackground(bg);
  ClearWindow();
}

void CloseWindow() {
  if (WinLevel == 0) return;  // nothing open: nothing to put back
  SavedWindow* block = SavedWindows[WinLevel];
  PutScreenImage(block->image);
  WinX1 = block->x1;
  WinY1 = block->y1;
  WinX2 = block->x2;
  WinY2 = block->y2;
  SetWindow(WinX1, WinY1, WinX2, WinY2);
  // The cursor was read while the outer window was in force, so that window is set again first.
  MoveCursor(block->column, block->row);
  SetTextColour(block->fg);
  WinFg = block->fg;
  SetTextBackground(block->bg);
  WinBg = block->bg;
  // The block was built by placement new, so its destructor is called by hand before the raw
  // memory is freed.
  block->~SavedWindow();
  std::free(block);
  SavedWindows[WinLevel] = nullptr;
  --WinLevel;
}

void DrawFrame(int x1, int y1, int x2, int y2, int fg, int bg, int frameStyle) {
  const auto& c = kFrameChars[static_cast<std::size_t>(frameStyle)];  // OpenWindow passes 1..7 only
  // Takes positions counted from 1, so ch(5) is c[4], the top-left corner.
  const auto ch = [&](int i) { return std::string(1, static_cast<char>(c[i - 1])); };
  const int w = x2 - x1 - 1;
  WinWriteAt(ch(5) + RepeatChar(static_cast<char>(c[0]), w) + ch(6), x1, y1, fg, bg);
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    WinWriteAt(ch(4), x1, row, fg, bg);
    WinWriteAt(ch(2), x2, row, fg, bg);
  }
  WinWriteAt(ch(8) + RepeatChar(static_cast<char>(c[2]), w) + ch(7), x1, y2, fg, bg);
}

void DrawTitle(const std::string& title, int x1, int y1, int x2, int /*y2*/, int fg, int bg) {
  const std::string cut = title.substr(0, 80);
  const int w = static_cast<int>(cut.size()) + 2;
  // A title that does not fit is left out, not shortened.
  if (w < x2 - x1 - 2) WinWriteAt(" " + cut + " ", (x1 + x2) / 2 - w / 2, y1, fg, bg);
}

void WinWriteAt(const std::string& text, int column, int row, int fg, int bg) {
  MoveCursor(column, row);
  SetTextColour(fg);
  SetTextBackground(bg);
  WriteText(text.substr(0, 80));
  SetTextColour(WinFg);
  SetTextBackground(WinBg);
}

// The clamp comes before the cast, since a negative count, as from a frame one column wide, would
// turn into a huge size.
std::string RepeatChar(char ch, int count) { return std::string(static_cast<std::size_t>(std::clamp(count, 0, 80)), ch); }
