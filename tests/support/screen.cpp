// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/screen.h"

#include <sstream>

#include "console/cells.h"
#include "console/console.h"
#include "console/cp437.h"

namespace pc::test {

ScreenImage Screen() {
  ScreenImage image;
  GetScreenImage(image);
  return image;
}

std::uint8_t CharAt(const ScreenImage& s, int column, int row) {
  return CodeAt(s, CellIndex(column - 1, row - 1));
}

std::uint8_t AttrAt(const ScreenImage& s, int column, int row) {
  return AttributeAt(s, CellIndex(column - 1, row - 1));
}

std::string Text(const ScreenImage& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += Utf8(Cp437ToUnicode(CharAt(s, c, row)));
  return out;
}

std::string ScreenText(const ScreenImage& s) {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    out += '|';
    out += Text(s, r);
    out += "|\n";
  }
  return out;
}

namespace {

// Splits a UTF-8 row into its code-page-437 codes, padded with spaces to 80.
std::vector<std::uint8_t> Codes(const std::string& utf8) {
  std::vector<std::uint8_t> codes;
  for (char32_t ch : DecodeUtf8(utf8)) {
    const int code = UnicodeToCp437(ch);
    codes.push_back(static_cast<std::uint8_t>(code < 0 ? '?' : code));
  }
  codes.resize(kColumns, ' ');
  return codes;
}

std::string Hex(std::uint8_t v) {
  static const char* digits = "0123456789ABCDEF";
  return std::string{digits[v >> 4], digits[v & 15]};
}

}  // namespace

::testing::AssertionResult Matches(const ScreenImage& s, const Picture& p) {
  std::ostringstream faults;
  for (int r = 1; r <= kRows; ++r) {
    const auto want = Codes(r <= static_cast<int>(p.text.size()) ? p.text[r - 1] : "");
    std::string marks;
    bool bad = false;
    for (int c = 1; c <= kColumns; ++c) {
      bool cellBad = CharAt(s, c, r) != want[c - 1];
      if (!p.attrs.empty()) {
        const std::string& row = r <= static_cast<int>(p.attrs.size()) ? p.attrs[r - 1] : "";
        const char letter = c <= static_cast<int>(row.size()) ? row[c - 1] : p.blank;
        const auto it = p.legend.find(letter);
        if (it == p.legend.end()) {
          return ::testing::AssertionFailure() << "no legend entry for '" << letter << "'";
        }
        if (AttrAt(s, c, r) != it->second) {
          cellBad = true;
          faults << "row " << r << " column " << c << ": attribute " << Hex(AttrAt(s, c, r))
                 << ", expected " << Hex(it->second) << " ('" << letter << "')\n";
        }
      }
      marks += cellBad ? '^' : ' ';
      bad = bad || cellBad;
    }
    if (bad) {
      std::string wanted;
      for (std::uint8_t code : want) wanted += Utf8(Cp437ToUnicode(code));
      faults << "row " << r << ":\n  got  |" << Text(s, r) << "|\n  want |" << wanted
             << "|\n        " << marks << "\n";
    }
  }
  const std::string text = faults.str();
  if (text.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << text;
}

}  // namespace pc::test
