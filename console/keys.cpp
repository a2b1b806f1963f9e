// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/keys.h"

#include <cstring>

namespace pc {
namespace {

// Scan codes of the main block, unshifted and shifted characters alike.
struct Row {
  int firstScan;
  // A character's index in either string is its key's offset from firstScan, so both must list the
  // keys in the same order: 'c' and 'C', at index 3 of the last row, give 0x2B + 3 = 0x2E.
  const char* plain;
  const char* shifted;
};

constexpr Row kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

int ScanOf(char ch) {
  for (const Row& row : kRows) {
    // strchr also finds the terminating zero; without the test, character 0 would come out as 0x02
    // + 12 = 0x0E.
    if (const char* at = std::strchr(row.plain, ch); at != nullptr && ch != 0)
      return row.firstScan + static_cast<int>(at - row.plain);
    if (const char* at = std::strchr(row.shifted, ch); at != nullptr && ch != 0)
      return row.firstScan + static_cast<int>(at - row.shifted);
  }
  return 0;
}

}  // namespace

std::uint16_t KeyWordForChar(std::uint8_t ch) {
  // These go before the Ctrl range below, which would give 8, 9, 10 and 13 the scan codes of H, I,
  // J and M.
  switch (ch) {
    case 8: return key::Backspace;
    case 9: return key::Tab;
    case 10: return KeyWord(0x1C, 10);  // Ctrl-Enter
    case 13: return key::Enter;
    case 27: return key::Esc;
    case 32: return KeyWord(0x39, 32);
    case 127: return KeyWord(0x0E, 127);  // Ctrl-Backspace
    default: break;
  }
  // Character 3 becomes 'c', so the word is 0x2E03.
  if (ch >= 1 && ch <= 26) return KeyWord(ScanOf(static_cast<char>('a' + ch - 1)), ch);
  if (ch < 128) return KeyWord(ScanOf(static_cast<char>(ch)), ch);
  return KeyWord(0, ch);
}

std::uint16_t AltKeyWordForChar(std::uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
  const int scan = KeyWordForChar(ch) >> 8;
  // Digits leave their own scan codes for a run of their own: '1' gives 0x78, '9' 0x80.
  if (ch >= '1' && ch <= '9') return KeyWord(0x78 + (ch - '1'), 0);
  switch (ch) {
    case '0': return KeyWord(0x81, 0);
    case '-': return KeyWord(0x82, 0);
    case '=': return KeyWord(0x83, 0);
    case '[': case ']': case ';': case '\'': case '`': case '\\': case ',': case '.': case '/':
      return KeyWord(scan, 0);
    default: break;
  }
  // Shifted punctuation, space and control codes end here as 0.
  return ch >= 'a' && ch <= 'z' ? KeyWord(scan, 0) : 0;
}

}  // namespace pc
