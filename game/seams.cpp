// SEAMS: stand-ins for the routines of the cards, the panels, the tunes, the
// title, the windows and the high scores, which are still to be written.
// Each does the least that keeps the hand loop playable: every hand is lost
// after one key, so the money can run out. When a routine is written, its
// stand-in here goes (the linker refuses both); when nothing is left, so does
// this file.
#include <string>

#include "cards/deck.h"
#include "cards/totals.h"
#include "console/console.h"
#include "game/globals.h"
#include "game/hand.h"
#include "scores/scores.h"
#include "scores/top_ten.h"
#include "screen/panels.h"
#include "screen/primitives.h"
#include "screen/title.h"
#include "screen/tunes.h"
#include "windows/windows.h"

// SEAM: the variables of the routines below, until those routines arrive.
std::int16_t PlayerTotal = 0;
std::int16_t DealerTotal = 0;
bool PlayerAce1 = false;
bool PlayerAce2 = false;
ScoreTableType ScoreTable{};
std::int16_t ScoreCount = 0;

void InitWindows() {}                                  // SEAM: window stack
void CloseWindow() {}                                  // SEAM: window stack
void LoadHighScores() {}                               // SEAM: high scores
void UpdateHighScores(std::int16_t) { ScoreCount = 0; }  // SEAM: high scores
void SortHighScores(ScoreTableType&, std::int16_t) {}  // SEAM: high scores
void ShowTopTen() {}                                   // SEAM: TOP TEN window
void RunTitleSequence() { ClearWindow(); }             // SEAM: title sequence
void BrokeTune() {}                                    // SEAM: tunes
void ShowOpeningDeal() { ClearWindow(); }              // SEAM: deck and deal

// SEAM: hand totals. No hand is a natural yet.
void OpeningTotals(std::int16_t& playerTotal, std::int16_t& dealerTotal) {
  playerTotal = 0;
  dealerTotal = 0;
  PlayerAce1 = false;
  PlayerAce2 = false;
}

// SEAM: message panels.
void ShowBlackjackPanel() {
  if (ReadKeyChar() == 0) ReadKeyChar();
}

// SEAM: hand play. The bet is lost at once; then the question of the hand's
// end.
void PlayHand() {
  Money = static_cast<std::int16_t>(Money - Bet);
  do {
    WriteAt("Hand lost. Money left: " + std::to_string(Money) + "   Another Hand? (Y/N) ", 13, 3,
            15, 0);
    Answer = ReadKeyChar();
  } while (UpCase(Answer) != 'Y' && UpCase(Answer) != 'N');
}
