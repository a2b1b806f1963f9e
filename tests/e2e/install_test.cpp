// The game as installed: `cmake --install` into a fresh prefix, the files a
// system expects, a short game played from / by a player with a new HOME,
// and the Debian package of the same files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/flows.h"
#include "tests/e2e/pty_game.h"
#include "tests/e2e/shell_game.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kInstalled = {
    "bin/blackjack",
    "share/applications/blackjack.desktop",
    "share/doc/blackjack/copyright",
    "share/icons/hicolor/scalable/apps/blackjack.svg",
    "share/man/man6/blackjack.6",
};

std::string Slurp(const fs::path& file) { return FileText(file).value_or(""); }

// A shell command's stdout, and whether it succeeded.
bool Shell(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = pclose(pipe);
  if (out != nullptr) *out = text;
  return status == 0;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class Installed : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "blackjack-install-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    prefix_ = folder_ / "prefix";
    std::string log;
    ASSERT_TRUE(Shell("'" CMAKE_COMMAND "' --install '" BUILD_DIR "' --prefix " + Quoted(prefix_) + " 2>&1", &log))
        << log;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  fs::path prefix_;
};

TEST_F(Installed, PutsTheGameItsManPageAndDesktopEntryInPlace) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(prefix_))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), prefix_).string());
  EXPECT_EQ(files, kInstalled);
  EXPECT_EQ(access((prefix_ / "bin/blackjack").c_str(), X_OK), 0);

  const std::string man = Slurp(prefix_ / "share/man/man6/blackjack.6");
  EXPECT_NE(man.find(".TH BLACKJACK 6 \"\" \"blackjack " BLACKJACK_VERSION "\""), std::string::npos) << man;
  for (const char* section : {"NAME", "SYNOPSIS", "OPTIONS", "KEYS", "FILES", "EXIT STATUS"})
    EXPECT_NE(man.find(std::string(".SH ") + section), std::string::npos) << section;

  const fs::path desktop = prefix_ / "share/applications/blackjack.desktop";
  std::string verdict;
  EXPECT_TRUE(Shell("desktop-file-validate " + Quoted(desktop) + " 2>&1", &verdict)) << verdict;
  const std::string entry = Slurp(desktop);
  for (const char* line : {"\nTerminal=false\n", "\nExec=blackjack --window\n", "\nIcon=blackjack\n", "\nType=Application\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  EXPECT_NE(Slurp(prefix_ / "share/icons/hicolor/scalable/apps/blackjack.svg").find("<svg "), std::string::npos);
  // The game's own licence, and the font's, whose glyphs are built into it.
  const std::string notice = Slurp(prefix_ / "share/doc/blackjack/copyright");
  for (const char* words : {"Files: *\nCopyright: 2026 The blackjack developers\nLicense: GPL-2+\n", "GNU Unifont",
                            "GNU General Public License", "version 2 of the License"})
    EXPECT_NE(notice.find(words), std::string::npos) << words;
}

TEST_F(Installed, PlaysAShortGameFromTheRootFolder) {
  ASSERT_FALSE(fs::exists("/High_Scr.DAT")) << "a table in / would be taken instead of the player's own";
  PtyGame game(GameVia("cd / &&", {}, (prefix_ / "bin/blackjack").string()));
  ASSERT_NO_FATAL_FAILURE(ReachBetPrompt(game, "Ann"));
  // Bet 1 until a hand is not a natural, and stand on it.
  bool stood = false;
  for (int hand = 1; hand <= 10 && !stood; ++hand) {
    ASSERT_TRUE(game.WaitForText("Place your bet"));
    game.Send("1");
    game.Send(key::kEnter);
    ASSERT_TRUE(game.WaitFor([&] { return game.Contains("Would you like a hit?") || game.Contains("BLACKJACK"); },
                             "the hit question or a natural's panel"));
    stood = game.Contains("Would you like a hit?");
    game.Send(stood ? "n" : " ");
  }
  ASSERT_TRUE(stood) << "ten naturals in a row";
  ASSERT_TRUE(game.WaitForText("Another Hand? (Y/N)"));
  game.Send("n");
  // About 1000 beats the starting table's tenth score.
  ASSERT_TRUE(game.WaitForText("You have made the TOP TEN"));
  game.Send("ann");
  ASSERT_TRUE(game.WaitForText("ANN"));
  game.Send(key::kEnter);
  ASSERT_TRUE(game.WaitForText("Would you like to see the TOP TEN"));
  game.Send("n");
  EXPECT_EQ(game.WaitExit(std::chrono::seconds(20)), 0) << game.Dump();

  EXPECT_FALSE(fs::exists("/High_Scr.DAT"));
  const std::string table = Slurp(game.Home() / ".local/share/blackjack/High_Scr.DAT");
  EXPECT_EQ(table.size(), 11u * 12) << "the ten of the starting table, and the blank one behind the sort";
  EXPECT_NE(table.find("ANN"), std::string::npos);
}

TEST_F(Installed, TheDebianPackageHoldsTheSameFilesAndNeedsRuntimeLibrariesOnly) {
  if (!Shell("command -v dpkg-deb && command -v dpkg-shlibdeps")) GTEST_SKIP() << "no Debian package tools here";
  const fs::path out = folder_ / "package";
  std::string log;
  ASSERT_TRUE(Shell("cd " + Quoted(folder_) + " && '" CPACK_COMMAND "' -G DEB --config '" BUILD_DIR
                  "/CPackConfig.cmake' -B " + Quoted(out) + " 2>&1",
                  &log))
      << log;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << log;

  std::string depends;
  ASSERT_TRUE(Shell("dpkg-deb -f " + Quoted(deb) + " Depends", &depends));
  for (const char* library : {"libncursesw6", "libsdl2-2.0-0"})
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;

  std::string listing;
  ASSERT_TRUE(Shell("dpkg-deb --fsys-tarfile " + Quoted(deb) + " | tar -t", &listing));
  std::set<std::string> files;
  for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string path = listing.substr(start, end - start);
    if (!path.empty() && path.back() != '/') files.insert(path.substr(path.find("usr/") + 4));
  }
  EXPECT_EQ(files, kInstalled);
}

}  // namespace
}  // namespace e2e
