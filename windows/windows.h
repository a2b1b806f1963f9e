// SPDX-License-Identifier: GPL-2.0-or-later
// Nested text windows, up to 200 deep. Opening one saves the whole screen,
// the clip window, the cursor and the window colours, draws an optional
// frame with a centred title, and makes its inside the console's window;
// closing it puts everything back.
#pragma once

#include <string>

void InitWindows();
void OpenWindow(const std::string& title, int x1, int y1, int x2, int y2, int fg, int bg, int frameFg,
                int frameBg, int frameStyle);
void CloseWindow();
void DrawFrame(int x1, int y1, int x2, int y2, int fg, int bg, int frameStyle);
void DrawTitle(const std::string& title, int x1, int y1, int x2, int y2, int fg, int bg);
void WinWriteAt(const std::string& text, int column, int row, int fg, int bg);
std::string RepeatChar(char ch, int count);
