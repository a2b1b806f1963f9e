// SPDX-License-Identifier: GPL-2.0-or-later
// Blackjack arithmetic: card values, opening totals, soft aces.
#pragma once

#include <cstdint>

#include "state/types.h"

std::int16_t CardValue(Card card);
void OpeningTotals(std::int16_t& playerTotal, std::int16_t& dealerTotal);
// After the last drawn card's value has been added to `running`.
void AdjustForAce(std::int16_t& running, std::int16_t& softAces);
