// Cards drawn in character cells: faces 7 columns by 5 rows, the card back,
// an opening hand, and the dealer's hidden card turned over.
#pragma once

#include <cstdint>
#include <string>

#include "cards/cards.h"

extern std::string SuitText;       // the suit symbol of the card drawn last
extern std::int16_t CardColour;    // its colour: 4 red or 0 black
extern Card HoleCard;              // the dealer's face-down card

void DrawCardFace(Card card, std::int16_t column, std::int16_t row);
void DrawCardBack();
void ShowHand(Hand hand, std::int16_t row);
void RevealHoleCard();
