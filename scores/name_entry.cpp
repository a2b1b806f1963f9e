// SPDX-License-Identifier: GPL-2.0-or-later
#include "scores/name_entry.h"

#include <string>

#include "console/console.h"
#include "screen/primitives.h"
#include "state/globals.h"

namespace {

constexpr int kEnter = 28;  // scan codes
constexpr int kEsc = 1;

// Reads a key, echoes its character in upper case through the console's
// control-code rules, and returns the key word with that character.
std::uint16_t ReadAndEchoKey() {
  const std::uint16_t word = ReadBiosKey();
  const std::uint8_t ch = UpCase(static_cast<std::uint8_t>(word & 0xFF));
  WriteText(std::string(1, static_cast<char>(ch)));
  return static_cast<std::uint16_t>((word & 0xFF00) | ch);
}

}  // namespace

void EnterScoreName() {
  FillScreen(15, 4);
  ScoreBuf.nameLength = 8;
  for (int i = 0; i < 8; ++i) ScoreBuf.name[i] = ' ';
  WriteAt("You have made the TOP TEN", 28, 10, 132, 15);
  WriteAt("Enter Your Name : <        >", 27, 12, 15, 4);
  MoveCursor(46, 12);
  int p = 1;
  std::uint16_t key = ReadAndEchoKey();
  ScoreBuf.name[p - 1] = static_cast<char>(key & 0xFF);
  if (key >> 8 == kEnter) {
    ScoreBuf.name[0] = ' ';
    WriteText(std::string(9, ' '));
    return;
  }
  // Esc ends the entry only from the second key on; eight keys end it alone.
  do {
    key = ReadAndEchoKey();
    ++p;
    ScoreBuf.name[p - 1] = static_cast<char>(key & 0xFF);
  } while (p != 8 && key >> 8 != kEnter && key >> 8 != kEsc);
  if (key >> 8 == kEnter) {
    ScoreBuf.name[p - 1] = ' ';
    WriteText(std::string(static_cast<std::size_t>(10 - p), ' '));
  }
}
