// The deck, its shuffle, the opening deal and the cards taken after it.
#pragma once

#include <array>
#include <cstdint>

#include "cards/cards.h"

// Entries 1..52 (0 unused): every card once, in shuffled order.
using DeckType = std::array<Card, 53>;
// Entries 1 (the player) and 2 (the dealer); 0 unused. They hold only the
// opening cards: later cards count in the running totals alone.
using HandsType = std::array<Hand, 3>;

extern DeckType Deck;
extern std::int16_t DeckPos;  // cards taken since the shuffle
extern HandsType Hands;
extern bool HideHoleCard;
extern std::int16_t CardX;
extern std::int16_t CardY;
extern std::int16_t DrawnValue;  // of the card DrawOneCard took last
extern bool DrawnAce;

void ShuffleDeck(DeckType& deck, std::int8_t count);
void DealOpeningHands(HandsType& hands, std::int8_t handCount, std::int8_t cardsEach);
// Clears the table, shuffles a fresh deck and deals and shows both opening
// hands, the dealer's second card face down.
void ShowOpeningDeal();
void DrawOneCard(std::int16_t column, std::int16_t row);
