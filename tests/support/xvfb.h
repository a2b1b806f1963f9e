// SPDX-License-Identifier: GPL-2.0-or-later
// An X server of one's own: Xvfb on the first free display, for as long as
// the object lives. For tests and benchmarks that need a real X server and
// must not meet anybody else's.
#pragma once

#include <sys/types.h>

#include <string>

namespace pc::test {

class Xvfb {
 public:
  // Starts the server with one screen of width x height at 24 bits and
  // waits until it takes connections. Throws std::runtime_error when it
  // cannot.
  Xvfb(int width, int height);
  // Stops it and waits for it to go.
  ~Xvfb();
  // Kills it at once, as a crash would end it under its clients, and waits
  // for it to go.
  void Kill();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // What DISPLAY must say to reach it: ":N".
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace pc::test
