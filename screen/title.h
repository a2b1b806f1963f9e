// SPDX-License-Identifier: GPL-2.0-or-later
// The animated title that opens the game: two spades slide together with a
// rising tone, part with falling ones, the banner shows and a siren sounds.
#pragma once

#include <string>

void RunTitleSequence();
void DrawTitleAce(const std::string& suit, int ink, int column, int row);
void DrawTitleKing(const std::string& suit, int ink, int column, int row, const std::string& letter);
void SlideTitleCards();
void ShowTitleBanner();
void SirenSweep();
