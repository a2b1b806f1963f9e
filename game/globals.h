// The game's state that more than one routine shares: single globals, as the
// rest of the game expects them.
#pragma once

#include <cstdint>
#include <string>

extern std::int16_t Money;
extern std::int16_t Bet;
extern std::string PlayerName;
extern bool PlayerBust;
extern std::uint8_t Answer;

// The most money can hold: the width of a stored score.
constexpr std::int16_t kMoneyLimit = 32767;

// Adds a payout to Money; a payout that would pass the limit stops at it.
void PayOut(int amount);
