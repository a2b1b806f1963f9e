// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/driver.h"

#include "cards/deck.h"
#include "cards/totals.h"
#include "console/console.h"
#include "game/hand.h"
#include "game/prompts.h"
#include "scores/scores.h"
#include "scores/top_ten.h"
#include "screen/panels.h"
#include "screen/primitives.h"
#include "screen/title.h"
#include "screen/tunes.h"
#include "state/globals.h"
#include "windows/windows.h"

namespace {

// LoadHighScores comes first, so a table it refuses ends the game by pc::ProgramExit before the
// title or name prompt.
void StartUp() {
  InitWindows();
  LoadHighScores();
  // Red on red stays current for the title's first clear-screen.
  FillScreen(4, 4);
  SetCursorShape(CursorHidden);
  RunTitleSequence();
  SetCursorShape(CursorNormal);
  Money = 1000;
  FillScreen(15, 4);
  AskName();
}

void PlayHands() {
  for (;;) {
    // PlayHand sets this on a bust but never clears it, and its hit loop would not run if it
    // stayed true.
    PlayerBust = false;
    FillScreen(15, 4);
    Bet = AskBet();
    FillScreen(15, 1);
    ShowOpeningDeal();
    OpeningTotals(PlayerTotal, DealerTotal);
    bool played = false;
    // The stake is not taken from Money beforehand, so a natural on a bet of 100 turns 1000 into
    // 1200.
    if (PlayerTotal == 21 && (PlayerAce1 || PlayerAce2)) {
      // A natural is paid at once; the dealer's cards do not matter.
      PayOut(2 * Bet);
      ShowBlackjackPanel();
    } else {
      PlayHand();
      played = true;
    }
    if (Money < 1) return;
    // PlayHand returns with Y or N in Answer; a natural skips this test and goes on to the next
    // hand.
    if (played && UpCase(Answer) == 'N') return;
  }
}

void EndGame() {
  if (Money < 1) BrokeTune();
  UpdateHighScores(Money);
  FillScreen(15, 4);
  do {
    MoveCursor(10, 12);
    WriteText("Would you like to see the TOP TEN scores of all time? (Y/N) ");
    MoveCursor(70, 12);
    Answer = ReadKeyChar();
  } while (UpCase(Answer) != 'Y' && UpCase(Answer) != 'N');
  // Runs after N as well as Y; with ScoreCount at zero the second argument is -1.
  SortHighScores(ScoreTable, static_cast<std::int16_t>(ScoreCount - 1));
  const bool showTopTen = UpCase(Answer) == 'Y';
  if (showTopTen) {
    ShowTopTen();
  } else {
    WriteAt("Bye Bye", 33, 15, 15, 4);
    WriteLineEnd();
  }
  SetCursorShape(CursorHidden);
  PauseMs(4000);
  SetCursorShape(CursorNormal);
  if (showTopTen) CloseWindow();
  ClearWindow();
}

}  // namespace

int RunGame() {
  StartUp();
  PlayHands();
  EndGame();
  return 0;
}
