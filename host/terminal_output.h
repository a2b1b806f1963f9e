// How a PC text cell looks on a terminal: its glyph, and its attribute byte
// as ANSI colours and video attributes. Pure; the terminal code hands the
// results to curses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What the terminal can show of the adapter's sixteen colours: all of them,
// eight with bold for the bright foregrounds, or none.
enum class Palette { Sixteen, Eight, Mono };

Palette ChoosePalette(bool hasColours, int colours, int colourPairs);

// The ANSI colour number (0-15) of PC colour `pc` (0-15): the two orders
// swap blue for red and cyan for brown.
int AnsiColour(int pc);

struct CellLook {
  int foreground = 7;  // ANSI colour
  int background = 0;  // ANSI colour
  bool bold = false;
  bool blink = false;
  bool reverse = false;  // Mono only: a coloured background
  bool operator==(const CellLook&) const = default;
};

// Attribute byte: bit 7 blink, bits 4-6 background, bits 0-3 foreground.
CellLook LookOf(std::uint8_t attribute, Palette palette);

// The character a code shows as; the two codes the adapter draws blank
// (0 and 255) are plain spaces, so that no terminal shows them otherwise.
char32_t GlyphOf(std::uint8_t code);

// Colour pairs, handed out the first time a foreground and background are
// seen together: a game uses a handful of the 128 combinations, and some
// terminals offer only 63 pairs.
class PairTable {
 public:
  // Pairs 1..capacity may be used (0 is the terminal's own colours).
  explicit PairTable(int capacity);

  struct Pair {
    int number;
    bool isNew;  // the caller must define it
  };
  // When no pair is left, one already defined with the same background
  // stands in: a cell's background covers more of it than its glyph.
  Pair For(int foreground, int background);

 private:
  int capacity_;
  std::vector<int> numbers_;  // by foreground + 16 * background; 0: none yet
  int used_ = 0;
};

// A terminfo string without its padding ($<...>), to be written directly
// where tputs cannot be called.
std::string WithoutPadding(std::string_view capability);

}  // namespace host
