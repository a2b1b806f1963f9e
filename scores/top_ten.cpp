// SPDX-License-Identifier: GPL-2.0-or-later
#include "scores/top_ten.h"

#include <string>

#include "scores/scores.h"
#include "screen/primitives.h"
#include "state/globals.h"
#include "windows/windows.h"

// Paints the screen, opens the window, then takes ten records in file order and prints rank, name
// and score on every second row, 3 to 21. Each Read refills the shared ScoreBuf, so a record must
// be written out before the next.
void ShowTopTen() {
  FillScreen(15, 0);
  OpenWindow("TOP TEN SCORES", 18, 2, 62, 25, 15, 4, 15, 4, 2);
  HighScoreFile file("ShowTopTen");
  for (int i = 1; i <= 10; ++i) {
    const int row = 2 * i + 1;
    file.Read();
    // The labels all end in column 10.
    WriteAt(std::to_string(i) + ".)", i == 10 ? 7 : 8, row, 15, 4);
    const int length = ScoreBuf.nameLength > kNameLength ? kNameLength : ScoreBuf.nameLength;
    WriteAt(std::string(ScoreBuf.name.data(), static_cast<std::size_t>(length)), 13, row, 15, 4);
    // Four- and five-digit scores end in column 36.
    const std::string score = std::to_string(ScoreBuf.score);
    WriteAt(score, score.size() == 4 ? 33 : 32, row, 15, 4);
  }
}
