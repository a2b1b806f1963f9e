// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/panels.h"

#include "console/console.h"
#include "screen/primitives.h"
#include "screen/tunes.h"
#include "state/globals.h"

namespace {

// Double-line frame pieces of code page 437.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kAcross = '\xCD', kDown = '\xBA';

// The width counts the inside only: 31 gives a line of 33 columns.
std::string TopLine(int width) { return kTopLeft + std::string(width, kAcross) + kTopRight; }
std::string BottomLine(int width) { return kBottomLeft + std::string(width, kAcross) + kBottomRight; }
// Nothing is padded here, so the inside must be exactly as wide as the panel or the right edge is
// out of line.
std::string Middle(const std::string& inside) { return kDown + inside + kDown; }

}  // namespace

// The message goes over the blank inside, columns 14 to 44, so more than 31 characters would run
// over the right edge. The cursor is still hidden on return.
void ShowResultPanel(const std::string& message) {
  WriteAt(TopLine(31), 13, 11, 15, 0);
  WriteAt(Middle(std::string(31, ' ')), 13, 12, 15, 0);
  WriteAt(message, 14, 12, 143, 0);  // blinks inside the steady frame
  WriteAt(BottomLine(31), 13, 13, 15, 0);
  SetCursorShape(CursorHidden);
}

void ShowTotalsPanel(std::int16_t playerTotal, std::int16_t dealerTotal) {
  WriteAt(TopLine(25), 27, 21, 15, 0);
  WriteAt(Middle(std::string(25, ' ')), 27, 22, 15, 0);
  WriteAt(Middle("   Dealers Total:        "), 27, 23, 15, 0);
  WriteAt(BottomLine(25), 27, 24, 15, 0);
  // The text from here on sets no colours and takes 15 on 0 from the frame's last WriteAt. Column
  // 31 matches the three-space indent of the dealer's label below.
  MoveCursor(31, 22);
  WriteText(PlayerName);
  WriteText(": ");
  WriteNumber(playerTotal, 0);
  MoveCursor(46, 23);
  WriteNumber(dealerTotal, 0);
}

void ShowWinningsPanel() {
  WriteAt(TopLine(25), 27, 1, 15, 0);
  WriteAt(Middle("  Winnings =             "), 27, 2, 15, 0);
  WriteAt(Middle("  Another Hand? (Y/N)    "), 27, 3, 15, 0);
  WriteAt(BottomLine(25), 27, 4, 15, 0);
  MoveCursor(42, 2);
  WriteNumber(Money, 4);
  MoveCursor(50, 3);
  // Any key is accepted. Answer keeps it as typed and only the echo is upper case, so whoever
  // tests Answer must allow for both cases.
  Answer = ReadKeyChar();
  WriteText(std::string(1, static_cast<char>(UpCase(Answer))));
}

void ShowBlackjackPanel() {
  WriteText("\a\a");  // the bells sound before anything is drawn
  const std::string blank = Middle(std::string(44, ' '));
  WriteAt(TopLine(44), 30, 5, 143, 0);
  for (int row = 6; row <= 10; ++row) WriteAt(blank, 30, row, 143, 0);
  WriteAt(Middle("             CONGRATULATIONS !!             "), 30, 11, 143, 0);
  WriteAt(Middle("             You have BLACKJACK             "), 30, 12, 143, 0);
  WriteAt(Middle("          Hit any Key to continue           "), 30, 13, 143, 0);
  for (int row = 14; row <= 18; ++row) WriteAt(blank, 30, row, 143, 0);
  WriteAt(BottomLine(44), 30, 19, 143, 0);
  SetCursorShape(CursorHidden);
  SirenUntilKey();
  // The siren stops on a waiting key but does not take it; without this read the key would go to
  // the next prompt.
  ReadKeyChar();
  SetCursorShape(CursorNormal);
}
