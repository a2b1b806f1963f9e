// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/window_pixels.h"

#include "raster/font.h"

namespace pc::test {

host::Pixel PcColour(int pc) { return host::PixelOf(kPalette[static_cast<std::size_t>(pc & 15)]); }

host::Pixel DotAt(const host::Screenshot& shot, int x, int y) {
  const host::Layout layout = host::LayoutFor(shot.width, shot.height);
  const int k = layout.scale;
  const int px = layout.picture.x + x * k + k / 2;
  const int py = layout.picture.y + (2 * y + 1) * layout.picture.h / (2 * host::kPictureHeight);
  return shot.At(px, py);
}

std::vector<std::string> CellDots(const host::Screenshot& shot, int column, int row, host::Pixel ink) {
  std::vector<std::string> lines;
  for (int line = 0; line < host::kGlyphLines; ++line) {
    std::string s;
    for (int dot = 0; dot < host::kCellDots; ++dot)
      s += DotAt(shot, (column - 1) * host::kCellDots + dot, (row - 1) * host::kGlyphLines + line) == ink ? '#' : '.';
    lines.push_back(s);
  }
  return lines;
}

::testing::AssertionResult ShowsText(const host::Screenshot& shot, const std::string& text, int column, int row,
                                     int fg, int bg) {
  if (host::LayoutFor(shot.width, shot.height).scale < 2)
    return ::testing::AssertionFailure() << "a " << shot.width << "x" << shot.height << " window is too small to read";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(text[i]);
    const int at = column + static_cast<int>(i);
    const host::Glyph& glyph = host::kFont[code];
    const bool joins = code >= 0xC0 && code <= 0xDF;
    for (int line = 0; line < host::kGlyphLines; ++line) {
      for (int dot = 0; dot < host::kCellDots; ++dot) {
        const unsigned bits = glyph[static_cast<std::size_t>(line)];
        const bool on = dot < 8 ? (bits & (0x80u >> dot)) != 0 : joins && (bits & 1u) != 0;
        const host::Pixel want = PcColour(on ? fg : bg);
        if (DotAt(shot, (at - 1) * host::kCellDots + dot, (row - 1) * host::kGlyphLines + line) == want) continue;
        auto failure = ::testing::AssertionFailure();
        failure << "column " << at << ", row " << row << " is not '" << text[i] << "' in " << fg << " on " << bg
                << "; its dots in " << fg << ":\n";
        for (const std::string& s : CellDots(shot, at, row, PcColour(fg))) failure << "  " << s << "\n";
        return failure;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace pc::test
