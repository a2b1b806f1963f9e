// The questions put to the player: the name, the stake and the hit.
#pragma once

#include <cstdint>

extern std::uint8_t HitAnswer;

void AskName();
std::int16_t AskBet();
void AskHit();
