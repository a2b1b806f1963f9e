// SPDX-License-Identifier: GPL-2.0-or-later
// The command line as a player types it: the real executable on a terminal,
// what it prints where, its exit code, and that nothing else happens.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/e2e/pty_game.h"
#include "tests/e2e/shell_game.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kHint = "Try 'blackjack --help' for more information.\n";

struct CommandRow {
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;  // what stdout starts with
  std::string err;  // all of stderr
};

void PrintTo(const CommandRow& row, std::ostream* out) {
  *out << "blackjack";
  for (const std::string& a : row.arguments) *out << " '" << a << "'";
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

class CommandLine : public testing::TestWithParam<CommandRow> {};

TEST_P(CommandLine, AnswersAndStartsNothing) {
  const CommandRow& row = GetParam();
  PtyGame game(GameVia("", row.arguments));
  game.Start();
  ASSERT_EQ(game.WaitExit(), row.exitCode) << game.Dump();
  const std::string out = WithoutReturns(game.Output());
  EXPECT_EQ(out.substr(0, row.out.size()), row.out) << out;
  if (row.out.empty()) {
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(Stderr(game), row.err);
  // Not a byte to the terminal besides the text, its modes as they were,
  // no file in the folder and none for the player.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_TRUE(SameModes(game.TtyModes(), game.InitialTtyModes()));
  EXPECT_TRUE(fs::is_empty(game.Directory()));
  EXPECT_TRUE(fs::is_empty(game.Home()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(
        CommandRow{{"--help"}, 0, "Usage: blackjack [OPTION]...\n", ""},
        CommandRow{{"--mute", "--help"}, 0, "Usage: blackjack [OPTION]...\n", ""},
        CommandRow{{"--version"}, 0, "blackjack " BLACKJACK_VERSION "\n", ""},
        CommandRow{{"--bogus"}, 2, "", "blackjack: unknown option '--bogus'\n" + kHint},
        CommandRow{{"--help", "-q"}, 2, "", "blackjack: unknown option '-q'\n" + kHint},
        CommandRow{{"--scores"}, 2, "", "blackjack: option '--scores' needs a value (FILE)\n" + kHint},
        CommandRow{{"--version=2"}, 2, "", "blackjack: option '--version' takes no value\n" + kHint},
        CommandRow{{"--mute", "High_Scr.DAT"}, 2, "", "blackjack: unexpected argument 'High_Scr.DAT'\n" + kHint}));

// With the disk driver SDL would write whatever it plays to a file.
PtyOptions DiskSound(const fs::path& file, std::vector<std::string> arguments) {
  PtyOptions options;
  options.command = {GameExecutable()};
  options.command.insert(options.command.end(), arguments.begin(), arguments.end());
  options.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}};
  return options;
}

TEST(Mute, OpensNoSoundDevice) {
  for (const bool mute : {false, true}) {
    SCOPED_TRACE(mute ? "--mute" : "no option");
    const fs::path sound = fs::temp_directory_path() / ("blackjack-e2e-sound-" + std::to_string(getpid()));
    {
      PtyGame game(DiskSound(sound, mute ? std::vector<std::string>{"--mute"} : std::vector<std::string>{}));
      ASSERT_NO_FATAL_FAILURE(ReachNamePrompt(game));
      // Without the option the device is open long before the name prompt,
      // which follows seven seconds of title.
      EXPECT_EQ(fs::exists(sound), !mute);
      game.Send(key::kCtrlC);
      EXPECT_EQ(game.WaitExit(), 255);
    }
    fs::remove(sound);
  }
}

}  // namespace
}  // namespace e2e
