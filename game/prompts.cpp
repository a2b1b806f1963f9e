// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/prompts.h"

#include <string>

#include "console/console.h"
#include "screen/primitives.h"
#include "state/globals.h"

namespace {

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// A whole number as the player may type it: leading spaces, a sign, then
// decimal digits or "$" and hexadecimal ones, and nothing after them. The
// text is at most ten characters, so its value always fits.
bool ReadWholeNumber(const std::string& text, long long& value) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return false;
    value = value * base + digit;
  }
  if (negative) value = -value;
  return true;
}

}  // namespace

void AskName() {
  WriteAt("What\"s your NAME ???", 29, 12, 15, 4);
  WriteAt(std::string(20, ' '), 50, 12, 15, 4);
  MoveCursor(50, 12);
  ReadLine(PlayerName, 255);
  SetCursorShape(CursorHidden);
  WriteAt("Okay " + PlayerName + " let\"s play cards!!", 27, 14, 15, 4);
  WriteAt("Hit ANY key to continue.", 29, 25, 14, 1);
  AwaitKey();
  // A key without a character brings its scan code along; both go, so the
  // bet prompt starts with nothing pending.
  if (ReadKeyChar() == 0) ReadKeyChar();
  SetCursorShape(CursorNormal);
}

std::int16_t AskBet() {
  ClearWindow();
  SetCursorShape(CursorBlock);
  long long value = 0;
  for (;;) {
    SetTextColour(15);
    SetTextBackground(4);
    MoveCursor(27, 12);
    WriteText("Place your bet (1 - ");
    WriteNumber(Money, 0);
    WriteText(")                      ");
    MoveCursor(53, 12);
    std::string text;
    ReadLine(text, 10);
    if (ReadWholeNumber(text, value) && value >= 1 && value <= Money) break;
  }
  SetCursorShape(CursorNormal);
  return static_cast<std::int16_t>(value);
}

void AskHit() {
  do {
    WriteAt("Would you like a hit? (y/n) < >", 13, 12, 15, 4);
    MoveCursor(42, 12);
    HitAnswer = ReadKeyChar();
    WriteText(std::string(1, static_cast<char>(UpCase(HitAnswer))));
  } while (UpCase(HitAnswer) != 'Y' && UpCase(HitAnswer) != 'N');
}
