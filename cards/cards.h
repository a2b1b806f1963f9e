// Cards and hands as the rest of the game holds them.
#pragma once

#include <array>
#include <cstdint>

// 1..52: suit (card - 1) div 13 (hearts, diamonds, clubs, spades); face
// card mod 13 (0 the ace, 1..8 the pips 2..9, 9 the ten, 10..12 J, Q, K).
using Card = std::uint8_t;

// A set of cards, members 0..55, member k being bit k mod 8 of byte k div 8.
// It keeps no order: its cards are always visited by ascending number.
struct Hand {
  std::array<std::uint8_t, 7> bits{};

  bool Has(int k) const { return (bits[k / 8] >> (k % 8)) & 1; }
  void Add(int k) { bits[k / 8] = static_cast<std::uint8_t>(bits[k / 8] | (1 << (k % 8))); }
  void Remove(int k) { bits[k / 8] = static_cast<std::uint8_t>(bits[k / 8] & ~(1 << (k % 8))); }
  bool Empty() const {
    for (std::uint8_t b : bits)
      if (b != 0) return false;
    return true;
  }
};
static_assert(sizeof(Hand) == 7);
