// Code page 437: the adapter's 256 glyphs and the Unicode characters that
// show them on a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

char32_t Cp437ToUnicode(std::uint8_t code);
// The code whose glyph is `ch`, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t ch);
std::string Utf8(char32_t ch);

}  // namespace pc
