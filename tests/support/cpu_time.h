// SPDX-License-Identifier: GPL-2.0-or-later
// What the process has spent of the processor, for the tests and the
// benchmarks that measure a wait's cost.
#pragma once

namespace pc::test {

// The CPU time of all this process's threads so far, user and system, in
// seconds.
double CpuSeconds();

}  // namespace pc::test
