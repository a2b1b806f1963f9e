// SPDX-License-Identifier: GPL-2.0-or-later
// This process's threads by name, as Linux's /proc lists them: the tests'
// way to see the threads SDL starts and ends.
#pragma once

#include <filesystem>
#include <string>

namespace pc::test {

// The first thread whose name begins with `prefix`, as its directory under
// /proc/self/task; empty when there is none.
std::filesystem::path FindThread(const std::string& prefix);

}  // namespace pc::test
