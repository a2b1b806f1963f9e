// Nested text windows, up to 200 deep. Opening one saves the whole screen,
// the clip window, the cursor and the window colours, draws an optional
// frame with a centred title, and makes its inside the console's window;
// closing it puts everything back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/device.h"

struct SavedWindow {
  pc::ScreenImage image;
  std::uint8_t x1, y1, x2, y2;  // the clip window before the open
  std::uint8_t column, row;     // the cursor then, in that window
  std::uint8_t fg, bg;          // the window colours then
};

constexpr int kMaxWindows = 200;

extern std::uint8_t WinFg, WinBg;
extern std::uint8_t WinX1, WinY1, WinX2, WinY2;
extern std::uint8_t WinLevel;
extern std::array<SavedWindow*, kMaxWindows + 1> SavedWindows;  // 1..200

// Where the blocks come from; null when there is no memory for one.
extern void* (*WindowBlockAllocator)(std::size_t bytes);

void InitWindows();
void OpenWindow(const std::string& title, int x1, int y1, int x2, int y2, int fg, int bg, int frameFg,
                int frameBg, int frameStyle);
void CloseWindow();
void DrawFrame(int x1, int y1, int x2, int y2, int fg, int bg, int frameStyle);
void DrawTitle(const std::string& title, int x1, int y1, int x2, int y2, int fg, int bg);
void WinWriteAt(const std::string& text, int column, int row, int fg, int bg);
std::string RepeatChar(char ch, int count);
