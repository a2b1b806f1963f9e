// SPDX-License-Identifier: GPL-2.0-or-later
#include "cards/deck.h"

#include <random>
#include <utility>

#include "cards/totals.h"
#include "console/console.h"
#include "screen/card_faces.h"
#include "state/globals.h"

namespace {

// Uniform fractions 0 <= r < 1, reseeded from the time of day at every
// shuffle: two shuffles in the same hundredth of a second deal alike.
std::mt19937 Generator;

void Reseed() {
  const pc::TimeOfDay t = GetTime();
  Generator.seed(static_cast<std::uint32_t>(((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 +
                                            t.hundredths));
}

double Fraction() { return static_cast<double>(Generator()) / 4294967296.0; }

}  // namespace

void ShuffleDeck(DeckType& deck, std::int8_t count) {
  DeckPos = 0;
  for (int i = 1; i <= count; ++i) deck[i] = static_cast<Card>(i);
  Reseed();
  for (int i = count; i >= 1; --i) {
    const int j = static_cast<int>(Fraction() * i) + 1;
    std::swap(deck[i], deck[j]);
  }
}

void DealOpeningHands(HandsType& hands, std::int8_t handCount, std::int8_t cardsEach) {
  for (int h = 1; h <= handCount; ++h) hands[h] = Hand{};
  for (int pass = 1; pass <= cardsEach; ++pass) {
    for (int h = 1; h <= handCount; ++h) {
      ++DeckPos;
      hands[h].Add(Deck[DeckPos]);
    }
  }
}

void ShowOpeningDeal() {
  ClearWindow();
  HideHoleCard = false;
  ShuffleDeck(Deck, 52);
  DealOpeningHands(Hands, 2, 2);
  // The labels go where the console's own cursor movement takes them: the
  // dealer's lands on row 14 because of where the player's last card ends.
  for (int side = 1; side <= 2; ++side) {
    const bool dealer = side == 2;
    CardY = dealer ? 15 : 5;
    HideHoleCard = dealer;
    WriteText("\n");
    WriteLineEnd();
    if (dealer) {
      WriteText("\n\n");
      WriteLineEnd();
      WriteText("DEALER : ");
    } else {
      WriteText(PlayerName);
      WriteText(" : ");
    }
    WriteLineEnd();
    ShowHand(Hands[side], CardY);
  }
}

void DrawOneCard(std::int16_t column, std::int16_t row) {
  ++DeckPos;
  const Card card = Deck[DeckPos];
  DrawCardFace(card, column, row);
  DrawnValue = CardValue(card);
  DrawnAce = DrawnValue == 1;
}
