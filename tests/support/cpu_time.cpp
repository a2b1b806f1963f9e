// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/cpu_time.h"

#include <time.h>

namespace pc::test {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace pc::test
