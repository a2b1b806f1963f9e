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

// A number of a Linux /proc file of "name: value" lines, such as a thread's
// status or io; -1 when the file has no such field.
long ProcField(const std::filesystem::path& file, const std::string& field);

// That field summed over the threads of the process whose /proc directory
// is `process` ("/proc/self", "/proc/PID"): each sleep the kernel ended is a
// voluntary context switch, each write call counts in syscw.
long ThreadsSum(const std::filesystem::path& process, const char* file, const std::string& field);

}  // namespace pc::test
