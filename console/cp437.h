// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437: the adapter's 256 glyphs and the Unicode characters that
// show them on a terminal, and UTF-8 both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

char32_t Cp437ToUnicode(std::uint8_t code);
// The code whose glyph is `ch`, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t ch);
// `ch` encoded in UTF-8.
std::string Utf8(char32_t ch);

// UTF-8 read one byte at a time, as a terminal sends it. Only well-formed
// characters come out: no overlong forms, surrogates or code points past
// U+10FFFF.
class Utf8Decoder {
 public:
  enum Step {
    Done,  // the byte ends a character: Char() holds it
    More,  // the character goes on in the next byte
    Bad,   // the byte makes no character and is dropped
    Cut,   // the byte cannot continue the character begun: that character
           // is dropped and the byte is not taken; read it afresh
  };
  Step TakeByte(std::uint8_t byte);
  char32_t Char() const { return char_; }
  // A character is begun and not yet ended.
  bool Pending() const { return continuations_ > 0; }
  // Forgets a character begun.
  void Reset() { continuations_ = 0; }

 private:
  char32_t char_ = 0;
  int continuations_ = 0;  // bytes still to come
  char32_t lowest_ = 0;    // the smallest code point this length may encode
};

// Every character of `text`, with U+FFFD for each byte that makes none.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace pc
