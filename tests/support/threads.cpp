// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/threads.h"

#include <fstream>
#include <system_error>

namespace pc::test {

// Reads Linux's /proc files to find one thread or add up a field over many: FindThread matches the
// start of each thread's comm, and ThreadsSum gets each thread's number through ProcField.
std::filesystem::path FindThread(const std::string& prefix) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) return task.path();
  }
  return {};
}

long ProcField(const std::filesystem::path& file, const std::string& field) {
  std::ifstream lines(file);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

long ThreadsSum(const std::filesystem::path& process, const char* file, const std::string& field) {
  long sum = 0;
  std::error_code error;
  // A task directory that cannot be opened gives an empty loop and so 0; a thread that ended since
  // the listing reads as -1 and is skipped.
  for (const auto& task : std::filesystem::directory_iterator(process / "task", error))
    if (const long value = ProcField(task.path() / file, field); value > 0) sum += value;
  return sum;
}

}  // namespace pc::test
