// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/card_faces.h"

#include <array>
#include <string>

#include "screen/primitives.h"
#include "state/globals.h"

namespace {

// By face index (card mod 13); S stands for the suit symbol.
constexpr std::array<std::array<const char*, 5>, 13> kFaces = {{
    {"A      ", "       ", "   S   ", "       ", "      A"},
    {"2  S   ", "       ", "       ", "       ", "   S  2"},
    {"3  S   ", "       ", "   S   ", "       ", "   S  3"},
    {"4S   S ", "       ", "       ", "       ", " S   S4"},
    {"5S   S ", "       ", "   S   ", "       ", " S   S5"},
    {"6S   S ", "       ", " S   S ", "       ", " S   S6"},
    {"7S   S ", "   S   ", " S   S ", "       ", " S   S7"},
    {"8S   S ", "   S   ", " S   S ", "   S   ", " S   S8"},
    {"9S   S ", " S   S ", "   S   ", " S   S ", " S   S9"},
    {"10S S  ", " S   S ", "  S S  ", " S   S ", "  S S10"},
    {"JS     ", "   S   ", "  SJS  ", "   S   ", "     SJ"},
    {"QS     ", "   S   ", "  SQS  ", "   S   ", "     SQ"},
    {"KS     ", "   S   ", "  SKS  ", "   S   ", "     SK"},
}};

constexpr char kShade = '\xB0';   // 176, light shade
constexpr char kSection = '\x15';  // 21, section sign

}  // namespace

// Each suit ends with its ace: card 12 is a king, card 13 gives suit 1 and face 0, the ace, and
// card 14 gives suit 2 and face 1, the 2. Subtracting 1 before dividing keeps 13 in its own suit.
// SuitText and CardColour keep this card's values afterwards.
void DrawCardFace(Card card, std::int16_t column, std::int16_t row) {
  const int suit = (card - 1) / 13 + 1;
  SuitText = std::string(1, static_cast<char>(suit + 2));  // 3 hearts .. 6 spades
  CardColour = suit <= 2 ? 4 : 0;
  const auto& face = kFaces[card % 13];
  for (int k = 0; k < 5; ++k) {
    std::string line = face[k];
    for (char& ch : line)
      if (ch == 'S') ch = SuitText[0];
    // Background 15 shows as light grey: only its low three bits count.
    WriteAt(line, column, row + k, CardColour, 15);
  }
}

// The place is fixed at column 20, rows 15 to 19, exactly the cells RevealHoleCard draws over. Odd
// and even rows swap the two symbols to make a checkerboard.
void DrawCardBack() {
  const std::string odd{kShade, kSection, kShade, kSection, kShade, kSection, kShade};
  const std::string even{kSection, kShade, kSection, kShade, kSection, kShade, kSection};
  for (int row = 15; row <= 19; ++row) WriteAt(row % 2 == 1 ? odd : even, 20, row, 14, 1);
}

// Cards appear in ascending number, not in the order dealt. The hand is passed by value, so
// removing cards to step through it is done on a copy. k is never reset because every lower number
// has been passed already.
void ShowHand(Hand hand, std::int16_t row) {
  int k = 1;
  bool first = true;
  while (!hand.Empty()) {
    while (!hand.Has(k)) ++k;
    if (first) {
      CardX = 10;
      DrawCardFace(static_cast<Card>(k), 10, row);
    } else if (HideHoleCard) {
      // The back ignores row, so a hidden hand lines up only when row is 15. CardX stays at 10
      // here.
      DrawCardBack();
      HoleCard = static_cast<Card>(k);
    } else {
      CardX = 20;
      DrawCardFace(static_cast<Card>(k), 20, row);
    }
    hand.Remove(k);
    first = false;
  }
}

// HoleCard must have been set by a ShowHand call with HideHoleCard on.
void RevealHoleCard() { DrawCardFace(HoleCard, 20, 15); }
