// SPDX-License-Identifier: GPL-2.0-or-later
// The "You have made the TOP TEN" screen: up to eight keys of a name, left
// in ScoreBuf.
#pragma once

void EnterScoreName();
