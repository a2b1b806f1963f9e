// SPDX-License-Identifier: GPL-2.0-or-later
// The game as installed: `cmake --install` into a fresh prefix, the files a
// system expects, a short game played from / by a player with a new HOME;
// and the Debian package, built from a copy of the checkout as Debian builds
// it, with what lintian says of it.
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ios>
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
    "share/blackjack/High_Scr.DAT",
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
  // The siren a key ends is the natural's: the title reads no key.
  EXPECT_NE(man.find("ends the siren of the\n.B BLACKJACK\npanel"), std::string::npos) << man;
  EXPECT_EQ(man.find("title's siren"), std::string::npos) << man;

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

// The table an administrator copies for the machine is the one a game
// starts on a new file with.
TEST_F(Installed, TheStartingTableIsTheOneANewGameMakes) {
  const fs::path made = folder_ / "new.dat";
  PtyGame game(GameVia("", {"--scores", made.string()}, (prefix_ / "bin/blackjack").string()));
  game.Start();
  ASSERT_TRUE(game.WaitFor([&] { return fs::exists(made) && fs::file_size(made) == 120; }, "the new table"));
  game.Send(key::kCtrlC);
  EXPECT_EQ(game.WaitExit(), 255) << game.Dump();
  EXPECT_EQ(Slurp(prefix_ / "share/blackjack/High_Scr.DAT"), Slurp(made));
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

// Each file of the package, where Debian's rules put it.
const std::set<std::string> kPackaged = {
    "usr/games/blackjack",
    "usr/share/applications/blackjack.desktop",
    "usr/share/blackjack/High_Scr.DAT",
    "usr/share/doc/blackjack/changelog.gz",
    "usr/share/doc/blackjack/copyright",
    "usr/share/icons/hicolor/scalable/apps/blackjack.svg",
    "usr/share/man/man6/blackjack.6.gz",
};

// The checkout's own files as a clone would have them, with the changes not
// yet committed: what git tracks or would track, and nothing it ignores.
bool CopyCheckout(const fs::path& to, std::string* why) {
  std::string names;
  if (!Shell("git -C '" SOURCE_DIR "' ls-files -z --cached --others --exclude-standard", &names)) {
    *why = "not a git checkout";
    return false;
  }
  for (std::size_t start = 0, end; (end = names.find('\0', start)) != std::string::npos; start = end + 1) {
    const fs::path name = names.substr(start, end - start);
    const fs::path from = fs::path(SOURCE_DIR) / name;
    // A file deleted but not yet committed is gone from the clone too.
    if (!fs::exists(fs::symlink_status(from))) continue;
    fs::create_directories((to / name).parent_path());
    fs::copy(from, to / name, fs::copy_options::copy_symlinks);
  }
  return true;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// dpkg-buildpackage -us -uc -b as a packager runs it, in a copy of the
// checkout; then the package as lintian and as a system see it. One test:
// the build alone takes most of a minute.
TEST(DebianPackage, BuildsPassesLintianAndPutsEachFileWhereDebianKeepsIt) {
  if (!Shell("command -v dpkg-buildpackage")) GTEST_SKIP() << "no Debian package tools here";
  std::string pattern = (fs::temp_directory_path() / "blackjack-package-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{folder};
  const fs::path source = folder / "blackjack";
  std::string why;
  if (!CopyCheckout(source, &why)) GTEST_SKIP() << why;
  // Eight jobs, beside the other tests.
  ASSERT_TRUE(Shell("cd " + Quoted(source) + " && DEB_BUILD_OPTIONS=parallel=8 dpkg-buildpackage -us -uc -b > " +
                    Quoted(folder / "build.log") + " 2>&1"))
      << Slurp(folder / "build.log");

  std::string architecture;
  ASSERT_TRUE(Shell("dpkg --print-architecture", &architecture));
  const std::string stem = "blackjack_" BLACKJACK_VERSION "_" + FirstLine(architecture);
  const fs::path deb = folder / (stem + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << Slurp(folder / "build.log");

  // The .changes: the package, its debug symbols and the build's record.
  std::string report;
  EXPECT_TRUE(Shell("lintian --fail-on error,warning " + Quoted(folder / (stem + ".changes")) + " 2>&1", &report))
      << report;

  std::string listing;
  ASSERT_TRUE(Shell("dpkg-deb --fsys-tarfile " + Quoted(deb) + " | tar -t", &listing));
  std::set<std::string> files;
  for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string path = listing.substr(start, end - start);
    if (!path.empty() && path.back() != '/') files.insert(path.substr(2));
  }
  EXPECT_EQ(files, kPackaged);
  EXPECT_NE(listing.find("./var/games/blackjack/\n"), std::string::npos) << "the shared table's folder\n" << listing;

  const auto field = [&](const char* name) {
    std::string out;
    Shell("dpkg-deb -f " + Quoted(deb) + " " + name, &out);
    return FirstLine(out);
  };
  EXPECT_EQ(field("Version"), BLACKJACK_VERSION) << "debian/changelog's version is the CMake project's";
  EXPECT_EQ(field("Section"), "games");
  const std::string depends = field("Depends");
  for (const char* library : {"libtinfo6", "libsdl2-2.0-0", "libstdc++6"})
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  EXPECT_EQ(depends.find("-dev"), std::string::npos) << "runtime libraries only: " << depends;
  // The glyphs compiled in are unifont's: the source they came from is named.
  EXPECT_EQ(field("Built-Using").rfind("unifont (= ", 0), 0u) << field("Built-Using");

  // dpkg-buildflags' hardening, read off the binary as hardening-check does.
  ASSERT_TRUE(Shell("dpkg-deb -x " + Quoted(deb) + " " + Quoted(folder / "root")));
  const std::string game = Quoted(folder / "root/usr/games/blackjack");
  std::string dynamic;
  ASSERT_TRUE(Shell("readelf --wide --dynamic " + game, &dynamic));
  EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
  EXPECT_NE(dynamic.find("PIE"), std::string::npos) << dynamic;
  std::string headers;
  ASSERT_TRUE(Shell("readelf --wide --program-headers " + game, &headers));
  EXPECT_NE(headers.find("GNU_RELRO"), std::string::npos) << headers;
  // _FORTIFY_SOURCE makes the checked calls their __*_chk forms.
  std::string symbols;
  ASSERT_TRUE(Shell("readelf --wide --dyn-syms " + game, &symbols));
  EXPECT_NE(symbols.find("_chk@"), std::string::npos) << symbols;

  // The shared table, as the package's scripts make it and take it away,
  // in the unpacked files as the system's root.
  if (geteuid() != 0) return;  // chown to the group games needs root
  const fs::path control = folder / "control";
  ASSERT_TRUE(Shell("dpkg-deb -e " + Quoted(deb) + " " + Quoted(control)));
  const std::string in_root = "DPKG_ROOT=" + Quoted(folder / "root") + " sh ";
  const fs::path shared = folder / "root/var/games/blackjack";
  const fs::path table = shared / "High_Scr.DAT";
  std::string out;
  ASSERT_TRUE(Shell(in_root + Quoted(control / "postinst") + " configure 2>&1", &out)) << out;
  const group* games = getgrnam("games");
  ASSERT_NE(games, nullptr);
  const auto owned = [&](const fs::path& path, mode_t mode) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return testing::AssertionFailure() << path << " is not there";
    if (st.st_uid != 0 || st.st_gid != games->gr_gid || (st.st_mode & 07777) != mode)
      return testing::AssertionFailure() << path << ": owner " << st.st_uid << ", group " << st.st_gid << ", mode "
                                         << std::oct << (st.st_mode & 07777);
    return testing::AssertionSuccess();
  };
  EXPECT_TRUE(owned(shared, 02775)) << "root:games, the group's to write, its new files the group's";
  EXPECT_TRUE(owned(table, 0664));
  EXPECT_EQ(Slurp(table), Slurp(folder / "root/usr/share/blackjack/High_Scr.DAT"));
  // Removed by the administrator, it stays off through an upgrade.
  fs::remove(table);
  ASSERT_TRUE(Shell(in_root + Quoted(control / "postinst") + " configure " BLACKJACK_VERSION " 2>&1", &out)) << out;
  EXPECT_FALSE(fs::exists(table));
  // Kept when the package is removed, gone with its folder when purged.
  ASSERT_TRUE(pc::test::WriteFileText(table, std::string(120, '\0')));
  ASSERT_TRUE(Shell(in_root + Quoted(control / "postrm") + " remove 2>&1", &out)) << out;
  EXPECT_TRUE(fs::exists(table));
  ASSERT_TRUE(Shell(in_root + Quoted(control / "postrm") + " purge 2>&1", &out)) << out;
  EXPECT_FALSE(fs::exists(shared));
}

}  // namespace
}  // namespace e2e
