// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter's blink, as the hosts that draw it themselves must time it.
// The colour adapter toggles blinking text every 16 vertical retraces of its
// 70 Hz text mode, and the hardware cursor every 8. Every cell blinks in step,
// so one clock, started when the host opens, gives the phase of all of them.
#pragma once

#include <chrono>

#include "console/device.h"

namespace pc {

constexpr double kRetraceHz = 70.0;
// 16/70 s and 8/70 s.
constexpr Clock::duration kTextBlinkHalf =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(16.0 / kRetraceHz));
constexpr Clock::duration kCursorBlinkHalf =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(8.0 / kRetraceHz));

struct BlinkPhase {
  bool shown;       // blinking cells (or the cursor) are visible now
  Time nextChange;  // when that flips
};

// The phase at `now` of a blink that started, shown, at `start`.
constexpr BlinkPhase BlinkPhaseAt(Time start, Time now, Clock::duration half) {
  const auto elapsed = now < start ? Clock::duration::zero() : now - start;
  const auto halves = elapsed / half;
  return {halves % 2 == 0, start + (halves + 1) * half};
}

}  // namespace pc
