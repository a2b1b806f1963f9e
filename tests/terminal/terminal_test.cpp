// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal session on a pseudo-terminal of its own, on a clock the test
// moves: when the rest of an Esc sequence counts as come in time.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// The game's side of a pty whose other end the test types on; the game's
// clock stands still until the test moves it.
struct Pty {
  int master = -1;
  pc::Time now{};

  // Typed, and there for the game to read before this returns.
  void Type(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = write(master, bytes.data(), bytes.size());
      if (n <= 0) std::_Exit(3);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 5000) != 1) std::_Exit(4);
  }
};

std::string Describe(const pc::Input& in) {
  char text[16];
  switch (in.kind) {
    case pc::Input::Nothing: return "nothing";
    case pc::Input::Break: return "break";
    case pc::Input::Quit: return "quit";
    case pc::Input::Key: std::snprintf(text, sizeof text, "key %04X", in.key); return text;
  }
  return "?";
}

// Runs `body` in a child whose stdin and stdout are an 80 x 25 pty, what the
// game writes read away meanwhile; what `body` returns comes back here, one
// line each.
std::vector<std::string> OnAPty(const std::function<std::vector<std::string>(Pty&)>& body) {
  int result[2];
  if (pipe(result) != 0) return {"no pipe"};
  const pid_t child = pc::test::Fork([&] {
    close(result[0]);
    Pty pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) return 2;
    const int game = open(ptsname(pty.master), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (game < 0 || ioctl(game, TIOCSWINSZ, &size) != 0) return 2;
    dup2(game, STDIN_FILENO);
    dup2(game, STDOUT_FILENO);
    setenv("TERM", "xterm-256color", 1);
    std::thread([master = pty.master] {
      char drain[4096];
      while (read(master, drain, sizeof drain) > 0) {
      }
    }).detach();
    std::string lines;
    for (const std::string& line : body(pty)) lines += line + "\n";
    if (write(result[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return 2;
    return 0;
  });
  close(result[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(result[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(result[0]);
  const std::optional<int> status = pc::test::Reap(child);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  if (!status || pc::test::ExitCode(*status) != 0)
    lines.push_back("the child " + (status ? pc::test::DescribeStatus(*status) : std::string("vanished")));
  return lines;
}

struct Late {
  const char* what;
  std::string held;                 // read while the game waited for keys
  std::vector<std::string> after;   // typed, each on its own, while the game was busy
  std::vector<std::string> inputs;  // what the game then has, one wait each
};

void PrintTo(const Late& late, std::ostream* os) { *os << late.what; }

// The game reads the start of a sequence, is busy for longer than the Esc
// wait, then looks again: what came meanwhile was there in time, and only
// when nothing did is the wait over.
class ArrivingWhileBusy : public testing::TestWithParam<Late> {};

TEST_P(ArrivingWhileBusy, CountsAsComeInTime) {
  const Late& late = GetParam();
  const std::vector<std::string> inputs = OnAPty([&late](Pty& pty) {
    Terminal terminal({}, [&pty] { return pty.now; });
    std::vector<std::string> seen;
    pty.Type(late.held);
    seen.push_back(Describe(terminal.WaitInput(pty.now)));
    pty.now += 120ms;
    for (const std::string& bytes : late.after) pty.Type(bytes);
    for (std::size_t i = 0; i < late.inputs.size(); ++i) seen.push_back(Describe(terminal.WaitInput(pty.now)));
    return seen;
  });
  std::vector<std::string> wanted = {"nothing"};
  wanted.insert(wanted.end(), late.inputs.begin(), late.inputs.end());
  EXPECT_EQ(inputs, wanted);
}

INSTANTIATE_TEST_SUITE_P(
    EscWait, ArrivingWhileBusy,
    testing::Values(Late{"Esc [ and then D", "\x1b[", {"D"}, {"key 4B00", "nothing"}},
                    Late{"Esc and then the rest of Ctrl-Up in two", "\x1b", {"[1;", "5A"}, {"key 4800", "nothing"}},
                    Late{"a reply's start and then its end", "\x1b]11;rgb:0/0", {"/0\x07", "b"}, {"key 3062", "nothing"}},
                    Late{"Esc and nothing is the Esc key", "\x1b", {}, {"key 011B", "nothing"}},
                    Late{"Esc [ and nothing is Alt-[", "\x1b[", {}, {"key 1A00", "nothing"}}),
    [](const testing::TestParamInfo<Late>& param) {
      std::string name;
      for (const char* p = param.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace host
