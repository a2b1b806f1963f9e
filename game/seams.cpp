// SEAMS: stand-ins for the routines of the title, the windows and the high
// scores, which are still to be written. Each does the least that keeps the
// game playable. When a routine is written, its stand-in here goes (the
// linker refuses both); when nothing is left, so does this file.
#include "console/console.h"
#include "scores/scores.h"
#include "scores/top_ten.h"
#include "screen/title.h"
#include "windows/windows.h"

// SEAM: the variables of the routines below, until those routines arrive.
ScoreTableType ScoreTable{};
std::int16_t ScoreCount = 0;

void InitWindows() {}                                  // SEAM: window stack
void CloseWindow() {}                                  // SEAM: window stack
void LoadHighScores() {}                               // SEAM: high scores
void UpdateHighScores(std::int16_t) { ScoreCount = 0; }  // SEAM: high scores
void SortHighScores(ScoreTableType&, std::int16_t) {}  // SEAM: high scores
void ShowTopTen() {}                                   // SEAM: TOP TEN window
void RunTitleSequence() { ClearWindow(); }             // SEAM: title sequence
