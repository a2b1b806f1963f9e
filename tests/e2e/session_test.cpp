// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal session around the game: Ctrl-Z, a stop from outside, and
// the game taking the terminal back when it goes on.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/e2e/pty_game.h"

namespace e2e {
namespace {

// xterm-256color's smcup and rmcup begin so.
constexpr std::string_view kEnterScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveScreen = "\x1b[?1049l";

constexpr tcflag_t kLineModes = ICANON | ECHO | ISIG | IEXTEN;

bool InGameModes(const PtyGame& game) { return (game.TtyModes().c_lflag & kLineModes) == 0; }

// Lines, echo and signals as the game found them.
testing::AssertionResult InShellModes(const PtyGame& game) {
  const termios now = game.TtyModes();
  const termios& before = game.InitialTtyModes();
  if ((now.c_lflag & kLineModes) == (before.c_lflag & kLineModes) &&
      (now.c_iflag & (ICRNL | IXON)) == (before.c_iflag & (ICRNL | IXON)))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the terminal is not in the modes the game found\n" << game.Dump();
}

bool AllRed(const PtyGame& game) {
  for (int r = 1; r <= game.Rows(); ++r)
    for (int c = 1; c <= game.Columns(); ++c)
      if (game.Cell(c, r).bg != kRed) return false;
  return true;
}

// The name prompt with "Bo" typed: what the screen must be again after.
void ReachTypedName(PtyGame& game, std::string& screen) {
  ASSERT_NO_FATAL_FAILURE(ReachNamePrompt(game));
  game.Send("Bo");
  ASSERT_TRUE(game.WaitForTextAt("Bo", 50, 12));
  screen = game.ScreenText();
}

// The game's screen as it was, every cell of it, and the game's modes.
testing::AssertionResult WaitForTheGameAgain(PtyGame& game, const std::string& screen) {
  return game.WaitFor(
      [&] { return game.AltScreen() && game.ScreenText() == screen && AllRed(game) && InGameModes(game); },
      "the game's whole screen and modes again");
}

// The keys reach the game as before.
void TypeOn(PtyGame& game) {
  game.Send("b");
  ASSERT_TRUE(game.WaitForTextAt("Bob", 50, 12));
  EXPECT_EQ(game.Cursor().column, 53);
  EXPECT_EQ(game.Cursor().row, 12);
}

testing::AssertionResult WaitStopped(pid_t pid) {
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid, &status, WUNTRACED)) < 0 && errno == EINTR) {
  }
  if (got != pid) return testing::AssertionFailure() << "waitpid: " << std::strerror(errno);
  if (!WIFSTOPPED(status)) return testing::AssertionFailure() << "it ended instead, status " << status;
  return testing::AssertionSuccess();
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << std::strerror(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The game alone, or run by a script that goes on after it, the script's
// own line saying how the game ended.
std::vector<std::string> TheGame(bool underAScript) {
  if (!underAScript) return {GameExecutable()};
  return {"/bin/sh", "-c", "\"$0\"; echo \"the script goes on after $?\"", GameExecutable()};
}

std::string AloneOrUnderAScript(const testing::TestParamInfo<bool>& param) {
  return param.param ? "UnderAScript" : "TheGameAlone";
}

// A break ends the game, and the script, if any, goes on.
void BreakOff(PtyGame& game, bool underAScript) {
  game.Send(key::kCtrlC);
  if (underAScript) {
    ASSERT_TRUE(game.WaitForText("the script goes on after 255"));
    EXPECT_EQ(game.WaitExit(), 0);
  } else {
    EXPECT_EQ(game.WaitExit(), 255);
  }
}

// The harness's child leads a session of its own, so its process group is
// orphaned: no shell could continue the game, and the kernel would discard
// the stop. A script in between changes nothing.
class NoShellToStopFor : public testing::TestWithParam<bool> {};

TEST_P(NoShellToStopFor, CtrlZGivesNothingBackAndPlayGoesOn) {
  PtyOptions options;
  options.command = TheGame(GetParam());
  PtyGame game(options);
  std::string screen;
  ASSERT_NO_FATAL_FAILURE(ReachTypedName(game, screen));
  const std::size_t mark = game.Output().size();
  game.Send(key::kCtrlZ);
  ASSERT_NO_FATAL_FAILURE(TypeOn(game));
  // Not even for a moment: a ^C typed then would have ended the script.
  EXPECT_EQ(game.Output().find(kLeaveScreen, mark), std::string::npos) << game.Dump();
  EXPECT_EQ(game.Output().find(kEnterScreen, mark), std::string::npos) << "taken again, so given back before";
  EXPECT_TRUE(InGameModes(game));
  EXPECT_TRUE(game.AltScreen());
  ASSERT_NO_FATAL_FAILURE(BreakOff(game, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Session, NoShellToStopFor, testing::Bool(), AloneOrUnderAScript);

TEST(Session, StoppedFromOutsideAndContinuedTheGameTakesTheTerminalBackAndRedrawsItAll) {
  PtyGame game;
  std::string screen;
  ASSERT_NO_FATAL_FAILURE(ReachTypedName(game, screen));
  game.Signal(SIGSTOP);
  ASSERT_TRUE(WaitStopped(game.Pid()));
  // Meanwhile another program has the terminal, in modes and with a screen
  // of its own.
  const int other = game.OpenTerminal();
  const termios shell = game.InitialTtyModes();
  ASSERT_EQ(tcsetattr(other, TCSANOW, &shell), 0) << std::strerror(errno);
  ASSERT_NO_FATAL_FAILURE(WriteAll(other, "\x1b[0m\x1b[H\x1b[2Jsomeone else was here\n"));
  close(other);
  ASSERT_TRUE(game.WaitForText("someone else was here"));
  ASSERT_TRUE(InShellModes(game));
  game.Signal(SIGCONT);
  ASSERT_TRUE(WaitForTheGameAgain(game, screen));
  ASSERT_NO_FATAL_FAILURE(TypeOn(game));
}

// A signal sent from outside whose default action ends the game: the
// terminal is the shell's again, in its modes and on its own screen, before
// the game ends by it.
TEST(Session, ASignalThatEndsTheGameGivesTheTerminalBackFirst) {
  for (const int sig : {SIGPIPE, SIGUSR1, SIGALRM, SIGVTALRM, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(testing::Message() << "signal " << sig << " (" << strsignal(sig) << ")");
    PtyGame game;
    game.Start();
    ASSERT_TRUE(game.WaitFor([&] { return game.AltScreen() && InGameModes(game); }, "the game's screen and modes"));
    game.Signal(sig);
    EXPECT_NONFATAL_FAILURE(game.WaitExit(), "killed by");
    EXPECT_TRUE(WIFSIGNALED(game.WaitStatus()) && WTERMSIG(game.WaitStatus()) == sig) << game.Dump();
    EXPECT_FALSE(game.AltScreen()) << game.Dump();
    EXPECT_TRUE(InShellModes(game));
  }
}

// Under a shell's job control the stop is real: the terminal is the
// shell's while the game is stopped, and the game's again when the shell
// continues it. Run by a script in the shell's job, the script stops with
// it, as it would for a Ctrl-Z in the shell's modes, so that the shell
// hears of the stop.
class UnderAShell : public testing::TestWithParam<bool> {};

TEST_P(UnderAShell, CtrlZStopsTheGameAndItComesBackRedrawnWhenContinued) {
  PtyOptions options;
  options.command = TheGame(GetParam());
  options.command.insert(options.command.begin(), E2E_JOB_SHELL);
  PtyGame game(options);
  std::string screen;
  ASSERT_NO_FATAL_FAILURE(ReachTypedName(game, screen));
  const pid_t job = static_cast<pid_t>(std::atoi(game.ReadFile("job.pid").value_or("0").c_str()));
  ASSERT_GT(job, 0);
  struct EndTheJob {
    pid_t pid;
    ~EndTheJob() {
      if (testing::Test::HasFailure()) kill(-pid, SIGKILL);
    }
  } end{job};

  game.Send(key::kCtrlZ);
  ASSERT_TRUE(game.WaitForText("[job stopped by signal " + std::to_string(SIGTSTP) + "]"));
  EXPECT_FALSE(game.AltScreen()) << game.Dump();
  EXPECT_TRUE(game.Cursor().visible) << game.Dump();
  EXPECT_TRUE(InShellModes(game));
  // The shell reads its line in the modes the game gave back: echoed, and
  // taken on Enter.
  game.Send("fg");
  ASSERT_TRUE(game.WaitForText("fg"));
  game.Send(key::kEnter);
  ASSERT_TRUE(WaitForTheGameAgain(game, screen));
  ASSERT_NO_FATAL_FAILURE(TypeOn(game));
  ASSERT_NO_FATAL_FAILURE(BreakOff(game, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Session, UnderAShell, testing::Bool(), AloneOrUnderAScript);

}  // namespace
}  // namespace e2e
