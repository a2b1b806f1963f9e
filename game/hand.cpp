// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/hand.h"

#include <algorithm>
#include <string>

#include "cards/deck.h"
#include "cards/totals.h"
#include "game/prompts.h"
#include "screen/card_faces.h"
#include "screen/panels.h"
#include "screen/primitives.h"
#include "screen/tunes.h"
#include "state/globals.h"

namespace {

// The most money can hold: the width of a stored score.
constexpr std::int16_t kMoneyLimit = 32767;

// Five drawn dealer cards fill the row up to column 76. A sixth would fall
// off the screen: it goes whole into the room left of the first card. No
// room is left for a seventh and eighth, which lie three columns right of
// the third and fourth card, whose indexes stay readable.
std::int16_t DealerCardColumn(std::int16_t column) {
  if (column <= 70) return column;
  if (column == 80) return 1;
  return static_cast<std::int16_t>(column - 57);
}

void Settle(const std::string& message, void (*tune)(), int change) {
  ShowResultPanel(message);
  tune();
  SetCursorShape(CursorNormal);
  if (change > 0) {
    PayOut(change);
  } else {
    Money = static_cast<std::int16_t>(Money + change);
  }
}

}  // namespace

void PayOut(int amount) {
  Money = static_cast<std::int16_t>(std::min<int>(kMoneyLimit, Money + amount));
}

void PlayHand() {
  std::int16_t hitCount = 0;
  CardX = 30;
  CardY = 5;
  AskHit();
  PlayerRunning = PlayerTotal;
  while (UpCase(HitAnswer) == 'Y' && !PlayerBust && hitCount < 3) {
    ++hitCount;
    DrawOneCard(CardX, CardY);
    CardX = static_cast<std::int16_t>(CardX + 10);
    PlayerRunning = static_cast<std::int16_t>(PlayerRunning + DrawnValue);
    AdjustForAce(PlayerRunning, PlayerSoftAces);
    if (PlayerRunning > 21) {
      PlayerBust = true;
    } else if (hitCount < 3) {
      AskHit();
    }
  }

  // The dealer plays every hand out, also against a bust or five cards.
  RevealHoleCard();
  CardX = 30;
  CardY = 15;
  DealerRunning = DealerTotal;
  DealerBust = false;
  while (DealerRunning <= 16) {
    DrawOneCard(DealerCardColumn(CardX), CardY);
    CardX = static_cast<std::int16_t>(CardX + 10);
    DealerRunning = static_cast<std::int16_t>(DealerRunning + DrawnValue);
    AdjustForAce(DealerRunning, DealerSoftAces);
    DealerBust = DealerRunning > 21;
  }

  const std::string fiveCards = "   FIVE Cards BEATS Anything!  ";
  const std::string lose = "      Sorry, you lose..        ";
  const std::string draw = "   DRAW...No change in money.  ";
  const std::string won = "    Kick Ass..You WON!!!!!     ";
  if (hitCount == 3 && !PlayerBust) {
    Settle(fiveCards, WinTune, Bet);
  } else if (PlayerBust && DealerRunning <= 21) {
    Settle(lose, LoseTune, -Bet);
  } else if (PlayerBust) {
    Settle(draw, DrawTune, 0);
  } else if (DealerBust) {
    Settle(won, WinTune, Bet);
  } else if (DealerRunning >= PlayerRunning) {
    Settle(lose, LoseTune, -Bet);
  } else {
    Settle(won, WinTune, Bet);
  }

  ShowTotalsPanel(PlayerRunning, DealerRunning);
  do {
    ShowWinningsPanel();
  } while (UpCase(Answer) != 'Y' && UpCase(Answer) != 'N');
}
