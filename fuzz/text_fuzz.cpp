// SPDX-License-Identifier: GPL-2.0-or-later
// The text conversions on any bytes: UTF-8 decoded as the C library's own
// decoder has it, losing nothing it does not mark with U+FFFD; every
// character encoded and decoded back; code page 437 both ways.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

#include "console/cp437.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string Encoded(const std::u32string& text) {
  std::string out;
  for (const char32_t ch : text) out += pc::Utf8(ch);
  return out;
}

bool Scalar(char32_t ch) { return ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF); }

// The C library's reading of `bytes` as UTF-8: false where it finds no
// character, or one past Unicode's (glibc reads the old six-byte forms).
bool LibraryReads(std::string_view bytes, std::u32string& text) {
  std::mbstate_t state{};
  while (!bytes.empty()) {
    wchar_t ch = 0;
    const std::size_t n = std::mbrtowc(&ch, bytes.data(), bytes.size(), &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return false;
    const std::size_t length = n == 0 ? 1 : n;  // a NUL
    if (!Scalar(static_cast<char32_t>(ch))) return false;
    text += static_cast<char32_t>(ch);
    bytes.remove_prefix(length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u32string text = pc::DecodeUtf8(bytes);
  if (text.size() > size) std::abort();
  for (const char32_t ch : text)
    if (!Scalar(ch)) std::abort();
  // Well-formed, it reads as the library reads it; else something is marked.
  std::u32string library;
  if (LibraryReads(bytes, library)) {
    if (text != library || Encoded(text) != bytes) std::abort();
  } else if (text.find(kReplacement) == std::u32string::npos) {
    std::abort();
  }
  // What comes out goes back in unchanged.
  if (pc::DecodeUtf8(Encoded(text)) != text) std::abort();

  // Each character code page 437 has maps back to itself; each code's glyph
  // maps to a code with the same glyph.
  for (const char32_t ch : text) {
    const int code = pc::UnicodeToCp437(ch);
    if (code >= 0 && pc::Cp437ToUnicode(static_cast<std::uint8_t>(code)) != ch) std::abort();
  }
  for (const std::uint8_t code : bytes) {
    const char32_t glyph = pc::Cp437ToUnicode(code);
    const int back = pc::UnicodeToCp437(glyph);
    if (back < 0 || pc::Cp437ToUnicode(static_cast<std::uint8_t>(back)) != glyph) std::abort();
    if (pc::DecodeUtf8(pc::Utf8(glyph)) != std::u32string(1, glyph)) std::abort();
  }
  return 0;
}
