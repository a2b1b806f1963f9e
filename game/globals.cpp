/*
 * Defines the shared globals; PayOut sums in int, so 32000 + 2000 stops at 32767.
 */
#include "game/globals.h"

#include <algorithm>

std::int16_t Money = 0;
std::int16_t Bet = 0;
std::string PlayerName;
bool PlayerBust = false;
std::uint8_t Answer = 0;

void PayOut(int amount) {
  Money = static_cast<std::int16_t>(std::min<int>(kMoneyLimit, Money + amount));
}
