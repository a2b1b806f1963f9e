// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/threads.h"

#include <fstream>

namespace pc::test {

std::filesystem::path FindThread(const std::string& prefix) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) return task.path();
  }
  return {};
}

}  // namespace pc::test
