// SPDX-License-Identifier: GPL-2.0-or-later
// Finding a deal: the times of day whose shuffle deals what a test needs.
#pragma once

#include <functional>

#include "console/device.h"

namespace pc::test {

// The opening of a deal, as the game would compute it.
struct Opening {
  int player, dealer;        // opening totals
  bool natural;              // the player's ace and ten-value card
  int nextValues[12];        // CardValue of the cards after the four dealt
};

// The first time of day (from noon on, in hundredths) whose shuffle gives an
// opening for which `wanted` holds. Leaves the console on `device`.
TimeOfDay FindDeal(Device& device, const std::function<bool(const Opening&)>& wanted);

}  // namespace pc::test
