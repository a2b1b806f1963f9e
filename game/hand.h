// SPDX-License-Identifier: GPL-2.0-or-later
// One hand without a natural: the player's hits, the dealer's draws, the
// settlement and the panels, ending with "Another Hand?" answered.
#pragma once

void PlayHand();

// Adds a payout to Money; a payout that would pass what a stored score can
// hold stops there.
void PayOut(int amount);
