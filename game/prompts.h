// SPDX-License-Identifier: GPL-2.0-or-later
// The questions put to the player: the name, the stake and the hit.
#pragma once

#include <cstdint>

void AskName();
std::int16_t AskBet();
void AskHit();
