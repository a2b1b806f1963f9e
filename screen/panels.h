// SPDX-License-Identifier: GPL-2.0-or-later
// The framed boxes drawn over the table at the end of a hand. Nothing under
// them is saved: the next hand repaints the whole screen.
#pragma once

#include <cstdint>
#include <string>

void ShowResultPanel(const std::string& message);
void ShowTotalsPanel(std::int16_t playerTotal, std::int16_t dealerTotal);
// Shows the money and asks "Another Hand?"; one key, into Answer.
void ShowWinningsPanel();
// The fanfare for a natural; returns after the key that closes it.
void ShowBlackjackPanel();
