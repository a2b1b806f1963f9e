// SPDX-License-Identifier: GPL-2.0-or-later
// What the square wave's tests and the speaker's both need.
#pragma once

#include <cstdint>

#include "console/device.h"

namespace pc::test {

// The timer divisor of a tone of `hz`.
inline std::uint16_t DivisorFor(int hz) { return static_cast<std::uint16_t>(kTimerHz / hz); }

}  // namespace pc::test
