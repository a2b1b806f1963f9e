// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace pc::test {

namespace {

// noexcept: an exception that escapes calls std::terminate here, in the
// child, instead of unwinding into the caller's code.
[[noreturn]] void RunChild(const std::function<int()>& body) noexcept { _exit(body()); }

std::string SignalName(int signal) {
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? std::string("SIG") + name : std::to_string(signal);
}

}  // namespace

pid_t Fork(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) RunChild(body);
  return pid;
}

ExecWords::ExecWords(std::vector<std::string> words) : words_(std::move(words)) {
  for (std::string& w : words_) pointers_.push_back(w.data());
  pointers_.push_back(nullptr);
}

int Exec(ExecWords& argv) {
  execvp(argv.Get()[0], argv.Get());
  return 127;
}

std::optional<int> Reap(pid_t pid, bool block) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return std::nullopt;
  return status;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by " + SignalName(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace pc::test
