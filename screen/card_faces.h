// SPDX-License-Identifier: GPL-2.0-or-later
// Cards drawn in character cells: faces 7 columns by 5 rows, the card back,
// an opening hand, and the dealer's hidden card turned over.
#pragma once

#include <cstdint>

#include "state/types.h"

void DrawCardFace(Card card, std::int16_t column, std::int16_t row);
void DrawCardBack();
void ShowHand(Hand hand, std::int16_t row);
void RevealHoleCard();
