// SPDX-License-Identifier: GPL-2.0-or-later
// The deck, its shuffle, the opening deal and the cards taken after it.
#pragma once

#include <cstdint>

#include "state/types.h"

void ShuffleDeck(DeckType& deck, std::int8_t count);
void DealOpeningHands(HandsType& hands, std::int8_t handCount, std::int8_t cardsEach);
// Clears the table, shuffles a fresh deck and deals and shows both opening
// hands, the dealer's second card face down.
void ShowOpeningDeal();
void DrawOneCard(std::int16_t column, std::int16_t row);
