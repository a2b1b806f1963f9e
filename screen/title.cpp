// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/title.h"

#include <cstdint>

#include "console/console.h"
#include "screen/primitives.h"

namespace {

// Shared by the steps of the title while it runs.
std::string TitleSuit;
std::int16_t TitleInk = 0;
std::int16_t TitleTone = 0;

void Beep(int hz) {
  ToneOn(hz);
  PauseMs(20);
  ToneOff();
}

}  // namespace

void DrawTitleAce(const std::string& suit, int ink, int column, int row) {
  const std::string lines[5] = {"A      ", "       ", "   " + suit + "   ", "       ", "      A"};
  for (int k = 0; k < 5; ++k) WriteAt(lines[k], column, row + k, ink, 15);
}

void DrawTitleKing(const std::string& suit, int ink, int column, int row, const std::string& letter) {
  const std::string lines[5] = {letter + suit + "     ", "   " + suit + "   ", "  " + suit + letter + suit + "  ",
                                "   " + suit + "   ", "     " + suit + letter};
  for (int k = 0; k < 5; ++k) WriteAt(lines[k], column, row + k, ink, 15);
}

void SlideTitleCards() {
  TitleSuit = std::string(1, '\x06');  // the spade
  TitleInk = 0;
  TitleTone = 640;
  int ace = 2;
  int king = 74;
  while (ace != 35) {
    TitleTone = static_cast<std::int16_t>(TitleTone + 8);
    Beep(TitleTone);
    // The strips are three rows taller than the cards. The King's first one
    // lies off the screen, so its blanks land at the cursor, where the Ace's
    // strip left it: on row 19, where nothing else stands.
    for (int row = 12; row <= 19; ++row) WriteAt(" ", ace - 1, row, 4, 4);
    for (int row = 12; row <= 19; ++row) WriteAt(" ", king + 7, row, 4, 4);
    DrawTitleKing(TitleSuit, TitleInk, king, 12, "K");
    DrawTitleAce(TitleSuit, TitleInk, ace, 12);
    ++ace;
    --king;
    PauseMs(50);
  }
  int kingRow = 12;
  int aceRow = 12;
  for (int step = 0; step < 3; ++step) {
    TitleTone = static_cast<std::int16_t>(TitleTone - 80);
    Beep(TitleTone);
    PauseMs(200);
    DrawTitleKing(TitleSuit, TitleInk, 42, kingRow, "K");
    DrawTitleAce(TitleSuit, TitleInk, 34, aceRow);
    WriteAt("       ", 42, kingRow - 1, 4, 4);
    WriteAt("       ", 34, aceRow + 5, 4, 4);
    ++kingRow;
    --aceRow;
  }
}

void ShowTitleBanner() {
  WriteAt("B L A C K J A C K", 31, 7, 143, 4);
  WriteAt("       2 1          ", 31, 8, 143, 4);
  WriteAt("       B Y          ", 31, 20, 15, 4);
  WriteAt("Z A R N O V E K       ", 31, 21, 15, 4);
}

void SirenSweep() {
  int hz = 1201;
  while (hz >= 641) {
    hz -= 8;
    ToneOn(hz);
    PauseMs(10);
    ToneOff();
  }
  while (hz <= 1201) {
    hz += 8;
    ToneOn(hz);
    PauseMs(10);
    ToneOff();
  }
}

void RunTitleSequence() {
  ClearWindow();
  SlideTitleCards();
  ShowTitleBanner();
  for (int i = 0; i < 3; ++i) SirenSweep();
}
