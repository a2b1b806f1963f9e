// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes for the tests and the benchmarks: code or another program
// run in a process of its own, and how it ended.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pc::test {

// Runs `body` in a child process that ends with the code `body` returns:
// nothing in it comes back to the caller, where a child would go on to run
// the rest of the tests a second time. An exception that escapes `body`
// ends the child as it would a program. Whatever stdio holds is written
// first, or the child would write it again. The child's pid, or -1.
pid_t Fork(const std::function<int()>& body);

// Strings as exec takes them, a null after the last; made before the fork,
// since the child of a process with threads must not allocate.
class ExecWords {
 public:
  explicit ExecWords(std::vector<std::string> words);
  ExecWords(const ExecWords&) = delete;
  ExecWords& operator=(const ExecWords&) = delete;
  char** Get() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// In a child: becomes the program `argv` names, looked for on PATH. When it
// cannot, what a shell ends with for a command it cannot run, 127, for the
// body to return.
int Exec(ExecWords& argv);

// The child's status once it has ended, through any signal that interrupts
// the wait. Without `block`, nothing while it still runs; nothing either for
// a process that is no child of ours.
std::optional<int> Reap(pid_t pid, bool block = true);

// A status as a shell gives it: the exit code, or 128 and the signal that
// ended the child.
int ExitCode(int status);

// A status in words: "exited with 3", "killed by SIGKILL".
std::string DescribeStatus(int status);

}  // namespace pc::test
