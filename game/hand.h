// One hand without a natural: the player's hits, the dealer's draws, the
// settlement and the panels, ending with "Another Hand?" answered.
#pragma once

#include <cstdint>

extern std::int16_t PlayerRunning;
extern std::int16_t DealerRunning;
extern bool DealerBust;

void PlayHand();
