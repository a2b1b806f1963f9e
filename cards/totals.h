// Blackjack arithmetic: card values, opening totals, soft aces.
#pragma once

#include <cstdint>

#include "cards/cards.h"

extern std::int16_t PlayerTotal;
extern std::int16_t DealerTotal;
// Whether a hand's lower-numbered (1) and higher-numbered (2) opening card
// is an ace.
extern bool PlayerAce1;
extern bool PlayerAce2;
extern bool DealerAce1;
extern bool DealerAce2;
// Aces currently counted as 11: always 0 or 1.
extern std::int16_t PlayerSoftAces;
extern std::int16_t DealerSoftAces;

std::int16_t CardValue(Card card);
void OpeningTotals(std::int16_t& playerTotal, std::int16_t& dealerTotal);
// After the last drawn card's value has been added to `running`.
void AdjustForAce(std::int16_t& running, std::int16_t& softAces);
