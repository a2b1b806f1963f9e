// SPDX-License-Identifier: GPL-2.0-or-later
// PC key words (scan code in the high byte, character in the low byte) for
// the keys a terminal can send, as a US keyboard's BIOS reports them.
#pragma once

#include <cstdint>

namespace pc {

constexpr std::uint16_t KeyWord(int scan, int ch) {
  return static_cast<std::uint16_t>((scan << 8) | (ch & 0xFF));
}

namespace key {
constexpr std::uint16_t Enter = KeyWord(0x1C, 13);
constexpr std::uint16_t Esc = KeyWord(0x01, 27);
constexpr std::uint16_t Backspace = KeyWord(0x0E, 8);
constexpr std::uint16_t Tab = KeyWord(0x0F, 9);
constexpr std::uint16_t Up = KeyWord(0x48, 0);
constexpr std::uint16_t Down = KeyWord(0x50, 0);
constexpr std::uint16_t Left = KeyWord(0x4B, 0);
constexpr std::uint16_t Right = KeyWord(0x4D, 0);
constexpr std::uint16_t Home = KeyWord(0x47, 0);
constexpr std::uint16_t End = KeyWord(0x4F, 0);
constexpr std::uint16_t PgUp = KeyWord(0x49, 0);
constexpr std::uint16_t PgDn = KeyWord(0x51, 0);
constexpr std::uint16_t Ins = KeyWord(0x52, 0);
constexpr std::uint16_t Del = KeyWord(0x53, 0);
constexpr std::uint16_t F(int n) { return KeyWord(0x3A + n, 0); }  // F1..F10
}  // namespace key

// The key word of a key that types code-page-437 character `ch`: letters,
// digits and punctuation with their own key's scan code, control codes as
// Ctrl with a letter, and characters of no key (128 and up) with scan code 0,
// as entered on the numeric pad.
std::uint16_t KeyWordForChar(std::uint8_t ch);

// The key word of Alt with the key that types `ch`: no character, and the
// scan code the PC gives that combination; 0 for keys Alt does nothing with.
std::uint16_t AltKeyWordForChar(std::uint8_t ch);

}  // namespace pc
