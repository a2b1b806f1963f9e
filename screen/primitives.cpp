// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/primitives.h"

#include "console/console.h"

void WriteAt(const std::string& text, int column, int row, int foreground, int background) {
  MoveCursor(column, row);
  SetTextColour(foreground < 0 ? 0 : foreground);
  SetTextBackground(background < 0 ? 0 : background);
  WriteText(text.substr(0, 80));
}

void FillScreen(int foreground, int background) {
  const std::string twenty(20, ' ');
  const std::string line = twenty + twenty + twenty + twenty;
  // Each line ends in column 80, so the last one scrolls the screen up a
  // row; the row scrolled in is blank in the same colours.
  for (int row = 1; row <= 25; ++row) WriteAt(line, 1, row, foreground, background);
}

void SetCursorShape(int mode) {
  const bool mono = IsMonochrome();
  switch (mode) {
    case CursorBlock:
      BiosSetCursorType(mono ? 0x010C : 0x0107);
      break;
    case CursorHidden:
      BiosSetCursorType(0x2001);
      break;
    case CursorNormal:
      BiosSetCursorType(mono ? 0x0B0C : pc::kNormalCursorType);
      break;
    default:
      break;
  }
}

std::uint16_t ReadBiosKey() { return BiosReadKey(); }

std::uint8_t UpCase(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}
