// Blackjack arithmetic: card values, opening totals, soft aces.
#pragma once

#include <cstdint>

extern std::int16_t PlayerTotal;
extern std::int16_t DealerTotal;
extern bool PlayerAce1;
extern bool PlayerAce2;

void OpeningTotals(std::int16_t& playerTotal, std::int16_t& dealerTotal);
