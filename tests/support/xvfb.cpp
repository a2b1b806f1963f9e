// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/support/child.h"

namespace pc::test {

namespace {

constexpr auto kStartTime = std::chrono::seconds(20);

}  // namespace

Xvfb::Xvfb(int width, int height) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("xvfb: pipe failed");
  for (int fd : pipeEnds) fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Xvfb writes its display number on this descriptor once it is ready;
  // the child gets it without close-on-exec.
  const std::string fd = "3";
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  ExecWords argv({"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});

  pid_ = Fork([&] {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    if (dup2(pipeEnds[1], 3) != 3) return 126;
#if defined(__linux__)
    // A test killed for taking too long must not leave its server running;
    // only Linux can tie the child's life to ours.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    return Exec(argv);
  });
  if (pid_ < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw std::runtime_error("xvfb: fork failed");
  }
  close(pipeEnds[1]);

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartTime;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{pipeEnds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[16];
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(pipeEnds[0]);
  const auto newline = number.find('\n');
  if (newline == std::string::npos || newline == 0) {
    kill(pid_, SIGKILL);
    Reap(pid_);
    pid_ = -1;
    throw std::runtime_error("xvfb: Xvfb did not start (is the xvfb package installed?)");
  }
  // Built in place: GCC 12 warns falsely of overlapping copies otherwise.
  display_.assign(1, ':').append(number, 0, newline);
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  Reap(pid_);
}

void Xvfb::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Reap(pid_);
  pid_ = -1;
}

}  // namespace pc::test
