#include "host/terminal_output.h"

#include <algorithm>

#include "console/cp437.h"

namespace host {

Palette ChoosePalette(bool hasColours, int colours, int colourPairs) {
  if (!hasColours) return Palette::Mono;
  // Every combination of 16 foregrounds on 8 backgrounds fits, pair 0 aside.
  if (colours >= 16 && colourPairs > 16 * 8) return Palette::Sixteen;
  if (colours >= 8 && colourPairs >= 2) return Palette::Eight;
  return Palette::Mono;
}

int AnsiColour(int pc) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7] + (pc & 8);
}

CellLook LookOf(std::uint8_t attribute, Palette palette) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  CellLook look;
  look.blink = (attribute & 0x80) != 0;
  switch (palette) {
    case Palette::Sixteen:
      look.foreground = AnsiColour(fg);
      look.background = AnsiColour(bg);
      break;
    case Palette::Eight:
      look.foreground = AnsiColour(fg & 7);
      look.background = AnsiColour(bg);
      look.bold = (fg & 8) != 0;
      break;
    case Palette::Mono:
      // What a monochrome monitor makes of it: any background shows as
      // inverse video, a bright foreground as bold.
      look.foreground = 7;
      look.background = 0;
      look.bold = (fg & 8) != 0;
      look.reverse = bg != 0;
      break;
  }
  return look;
}

char32_t GlyphOf(std::uint8_t code) {
  if (code == 0 || code == 255) return U' ';
  return pc::Cp437ToUnicode(code);
}

PairTable::PairTable(int capacity) : capacity_(std::max(capacity, 0)), numbers_(16 * 16, 0) {}

PairTable::Pair PairTable::For(int foreground, int background) {
  const int at = (foreground & 15) + 16 * (background & 15);
  if (numbers_[at] != 0) return {numbers_[at], false};
  if (used_ < capacity_) {
    numbers_[at] = ++used_;
    return {numbers_[at], true};
  }
  for (int fg = 0; fg < 16; ++fg)
    if (const int n = numbers_[fg + 16 * (background & 15)]; n != 0) return {n, false};
  return {used_ > 0 ? 1 : 0, false};
}

std::string WithoutPadding(std::string_view capability) {
  std::string out;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
      const std::size_t close = capability.find('>', i + 2);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

}  // namespace host
