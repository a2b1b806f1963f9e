// SPDX-License-Identifier: GPL-2.0-or-later
// Which high-score table the game takes: the one named with --scores, the
// one in the current folder, else the player's own in the data folder, made
// on first use; and the line it ends with when there can be none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/pty_game.h"
#include "tests/e2e/shell_game.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kTable = "High_Scr.DAT";
// Ten records, as the game's starting table has.
constexpr std::uintmax_t kStartingSize = 120;

// A size that is no whole number of records ends any game at start-up with
// error 100: proof that the file was read.
const std::string kCutTable(10 * 12 + 5, 'x');

fs::perms PermsOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// Plays until the table exists, then breaks off.
void StartUntilTheTableIs(PtyGame& game, const fs::path& table) {
  game.Start();
  ASSERT_TRUE(game.WaitFor([&] { return fs::exists(table) && fs::file_size(table) == kStartingSize; },
                           "the starting table at " + table.string()));
  game.Send(key::kCtrlC);
  EXPECT_EQ(game.WaitExit(), 255) << game.Dump();
}

struct NewTableRow {
  const char* label;
  std::string prefix;  // shell assignments before the game
  std::vector<std::string> arguments;
  std::string table;  // where the new table must be, from the test's folder
  std::vector<std::string> privateFolders;  // made by the game, mode 0700
};

void PrintTo(const NewTableRow& row, std::ostream* out) { *out << row.label; }

class NewTable : public testing::TestWithParam<NewTableRow> {};

TEST_P(NewTable, IsMadeWhereItBelongsAndNowhereElse) {
  const NewTableRow& row = GetParam();
  PtyGame game(GameVia(row.prefix, row.arguments));
  const fs::path root = game.Home().parent_path();
  ASSERT_NO_FATAL_FAILURE(StartUntilTheTableIs(game, root / row.table));
  EXPECT_TRUE(fs::is_empty(game.Directory())) << "the folder the game started in keeps nothing";
  for (const std::string& folder : row.privateFolders)
    EXPECT_EQ(PermsOf(root / folder), fs::perms::owner_all) << folder;
  // Nothing anywhere else: the home holds only what the row expects.
  for (const auto& entry : fs::recursive_directory_iterator(game.Home())) {
    const std::string relative = fs::relative(entry.path(), root).string();
    EXPECT_EQ(row.table.rfind(relative, 0), 0u) << relative << " is not on the way to " << row.table;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NewTable,
    testing::Values(
        NewTableRow{"no table in the folder: the player's own",
                    "",
                    {},
                    "home/.local/share/blackjack/" + kTable,
                    {"home/.local", "home/.local/share", "home/.local/share/blackjack"}},
        NewTableRow{"XDG_DATA_HOME", "XDG_DATA_HOME=\"$HOME/../data\"", {}, "data/blackjack/" + kTable,
                    {"data", "data/blackjack"}},
        NewTableRow{"a relative XDG_DATA_HOME is ignored",
                    "XDG_DATA_HOME=data",
                    {},
                    "home/.local/share/blackjack/" + kTable,
                    {"home/.local/share/blackjack"}},
        NewTableRow{"an existing share folder: only the game's own is made",
                    "mkdir -m 755 -p \"$HOME/.local/share\";",
                    {},
                    "home/.local/share/blackjack/" + kTable,
                    {"home/.local/share/blackjack"}},
        NewTableRow{"--scores names a new file", "", {"--scores", "../mine.dat"}, "mine.dat", {}}));

TEST(ExistingTable, OneHereIsUsedAndTheDataFolderLeftAlone) {
  PtyGame game(GameVia("", {}));
  game.WriteFile(kTable, kCutTable);
  game.Start();
  EXPECT_EQ(game.WaitExit(), 100);
  EXPECT_TRUE(game.Contains("Runtime error 100")) << game.Dump();
  EXPECT_TRUE(fs::is_empty(game.Home()));
}

TEST(ExistingTable, ALinkHereIsFollowedEvenWhileItLeadsNowhere) {
  PtyGame game(GameVia("", {}));
  const fs::path target = game.Home().parent_path() / "shared.dat";
  fs::create_symlink(target, game.Directory() / kTable);
  ASSERT_NO_FATAL_FAILURE(StartUntilTheTableIs(game, target));
  EXPECT_TRUE(fs::is_symlink(game.Directory() / kTable));
  EXPECT_TRUE(fs::is_empty(game.Home()));
}

// As /tmp is: sticky, and anyone's to write. Another user's link there,
// named like the table, leads to a table of root's that the game run by
// root must not touch.
TEST(ExistingTable, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  constexpr uid_t kNobody = 65534;
  PtyGame game(GameVia("", {}));
  const fs::path target = game.Home().parent_path() / "roots.dat";
  const std::string table(kStartingSize, '\0');
  pc::test::WriteFileText(target, table);
  fs::permissions(game.Directory(), fs::perms::all | fs::perms::sticky_bit);
  const fs::path link = game.Directory() / kTable;
  fs::create_symlink(target, link);
  ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
  game.Start();
  EXPECT_EQ(game.WaitExit(), 5) << game.Dump();
  std::string shown = game.ScreenText();
  std::erase(shown, '\n');  // the line is longer than a row
  EXPECT_NE(shown.find("Runtime error 5 at LoadHighScores (High_Scr.DAT: another user's link in a shared folder)."),
            std::string::npos)
      << game.Dump();
  EXPECT_EQ(FileText(target), table);
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(ExistingTable, ADeviceIsRefusedBeforeTheTitle) {
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    PtyGame game(GameVia("", {"--scores", device}));
    game.Start();
    EXPECT_EQ(game.WaitExit(), 5) << game.Dump();
    EXPECT_TRUE(game.Contains(std::string("Runtime error 5 at LoadHighScores (") + device + ": not a regular file)."))
        << game.Dump();
    EXPECT_FALSE(game.AltScreen());
  }
}

TEST(ExistingTable, ThePlayersOwnIsUsedFromAFolderWithout) {
  PtyGame game(GameVia("", {}));
  const fs::path folder = game.Home() / ".local/share/blackjack";
  fs::create_directories(folder);
  pc::test::WriteFileText(folder / kTable, kCutTable);
  game.Start();
  EXPECT_EQ(game.WaitExit(), 100);
  EXPECT_TRUE(fs::is_empty(game.Directory()));
  // The last line names the damaged file, which stays as it was.
  const std::string line = "Runtime error 100 at LoadHighScores (" + (folder / kTable).string() + ": not whole records).";
  EXPECT_NE(game.Output().find(line), std::string::npos) << game.Output();
  EXPECT_EQ(FileText(folder / kTable), kCutTable);
}

TEST(ExistingTable, ScoresWinsOverTheOneHere) {
  PtyGame game(GameVia("", {"--scores=other.dat"}));
  const std::string here(kStartingSize, '\0');
  game.WriteFile(kTable, here);
  game.WriteFile("other.dat", kCutTable);
  game.Start();
  EXPECT_EQ(game.WaitExit(), 100);
  EXPECT_EQ(game.ReadFile(kTable), here);
  EXPECT_TRUE(fs::is_empty(game.Home()));
}

struct NoTableRow {
  const char* label;
  std::string prefix;
  int exitCode;
  std::string line;  // on stderr; $ROOT stands for the test's folder
  std::vector<std::string> arguments = {};
};

void PrintTo(const NoTableRow& row, std::ostream* out) { *out << row.label; }

class NoTable : public testing::TestWithParam<NoTableRow> {};

TEST_P(NoTable, EndsBeforeTheTitleNamingThePathAndTheReason) {
  const NoTableRow& row = GetParam();
  PtyGame game(GameVia(row.prefix, row.arguments));
  game.Start();
  EXPECT_EQ(game.WaitExit(), row.exitCode) << game.Dump();
  std::string line = row.line;
  if (const auto at = line.find("$ROOT"); at != std::string::npos)
    line.replace(at, 5, game.Home().parent_path().string());
  EXPECT_EQ(Stderr(game), "blackjack: " + line + "\n");
  EXPECT_FALSE(game.AltScreen());
  EXPECT_TRUE(game.Output().empty()) << "nothing is drawn:\n" << game.Dump();
  EXPECT_TRUE(fs::is_empty(game.Directory()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoTable,
    testing::Values(
        NoTableRow{"no HOME", "unset HOME XDG_DATA_HOME;", 3,
                   "no folder for the high-score table: HOME is unset or not absolute"},
        NoTableRow{"a relative HOME", "HOME=somewhere;", 3,
                   "no folder for the high-score table: HOME is unset or not absolute"},
        NoTableRow{"a file where a folder must be", ": > \"$HOME/../file\"; export XDG_DATA_HOME=\"$HOME/../file\";", 3,
                   "cannot keep the high-score table in $ROOT/home/../file/blackjack: Not a directory"},
        NoTableRow{"--scores in a folder that is not there", "", 3,
                   "cannot keep the high-score table in nowhere: No such file or directory",
                   {"--scores", "nowhere/mine.dat"}}));

TEST(NoTable, AFolderThePlayerCannotWriteIsNamed) {
  // The game and the leak suppressions are copied into the test's own
  // folder: the player may be one who cannot reach the checkout. The copies
  // are found from the game's folder and its HOME.
  PtyOptions options = GameVia(
      "mkdir -p \"$HOME/.local/share/blackjack\"; chmod 500 \"$HOME/.local/share/blackjack\";"
      " export LSAN_OPTIONS=\"suppressions=$HOME/../lsan.supp:print_suppressions=0\";",
      {}, "../blackjack");
  // Root writes any folder, so as root the game is played by nobody.
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    options.command.insert(options.command.begin(),
                           {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  PtyGame game(options);
  const fs::path root_folder = game.Home().parent_path();
  fs::copy_file(GameExecutable(), root_folder / "blackjack");
  fs::copy_file(LeakSuppressions(), root_folder / "lsan.supp");
  if (root) {
    ASSERT_EQ(lchown(root_folder.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root_folder))
      ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
  game.Start();
  EXPECT_EQ(game.WaitExit(), 5) << game.Dump();
  EXPECT_EQ(Stderr(game), "blackjack: cannot keep the high-score table in " + game.Home().string() +
                              "/.local/share/blackjack: Permission denied\n");
  fs::permissions(game.Home() / ".local/share/blackjack", fs::perms::owner_all);
}

}  // namespace
}  // namespace e2e
