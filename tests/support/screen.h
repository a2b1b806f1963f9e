// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the emulated screen back in tests: text as UTF-8 glyphs, cells,
// attributes, and whole-screen pictures compared row by row.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/device.h"

namespace pc::test {

ScreenImage Screen();  // the console's video memory now
std::uint8_t CharAt(const ScreenImage& s, int column, int row);  // 1-based
std::uint8_t AttrAt(const ScreenImage& s, int column, int row);
// Row `row` (1-based) of cells `from` to `to` as UTF-8 glyphs.
std::string Text(const ScreenImage& s, int row, int from = 1, int to = kColumns);
// All 25 rows, each between bars, for failure messages.
std::string ScreenText(const ScreenImage& s);

// A screen drawn as 25 rows of text and, optionally, 25 rows of letters
// that stand for attributes through a legend; rows may be shorter than 80,
// the rest is blank in the attribute of `blank`.
struct Picture {
  std::vector<std::string> text;            // UTF-8, code-page-437 glyphs
  std::vector<std::string> attrs;           // letters; empty: not compared
  std::map<char, std::uint8_t> legend;      // letter -> attribute byte
  char blank = ' ';                         // the letter of unlisted cells
};

::testing::AssertionResult Matches(const ScreenImage& s, const Picture& p);

}  // namespace pc::test
