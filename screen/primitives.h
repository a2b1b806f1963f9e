// SPDX-License-Identifier: GPL-2.0-or-later
// The few routines through which the game draws text and reads keys at the
// BIOS level. What they leave behind (the cursor just past the text, the
// colours of the last write) is relied on by the callers.
#pragma once

#include <cstdint>
#include <string>

constexpr int CursorBlock = -1;
constexpr int CursorHidden = 0;
constexpr int CursorNormal = 1;

void WriteAt(const std::string& text, int column, int row, int foreground, int background);
void FillScreen(int foreground, int background);
void SetCursorShape(int mode);
std::uint16_t ReadBiosKey();

// a..z to A..Z; every other code unchanged.
std::uint8_t UpCase(std::uint8_t ch);
