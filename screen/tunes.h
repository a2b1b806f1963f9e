// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker's tunes. Each blocks until its last note and gap are over and
// ends with the speaker off.
#pragma once

void WinTune();
void LoseTune();
void DrawTune();
void BrokeTune();
// Sweeps up and down until a key is waiting, looking only at the end of each
// two-second cycle; the key stays unread.
void SirenUntilKey();
