// The high-score file byte for byte: load, qualification, append, sort and
// rewrite, and what happens when the file is damaged, missing, full, linked,
// shared with other users or with another game at the same time.
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>

#include "console/keys.h"
#include "scores/scores.h"
#include "state/globals.h"
#include "tests/support/child.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch.h"

namespace pc::test {
namespace {

const char* const kFile = "High_Scr.DAT";

std::vector<std::pair<std::string, int>> Ten() {
  return {{"ANN", 2000}, {"BOB", 1800}, {"CY", 1600}, {"DI", 1400}, {"ED", 1200},
          {"FAY", 1000}, {"GUS", 900},  {"HAL", 800}, {"IVY", 700}, {"JO", 600}};
}

const Bytes kBlank(12, 0);

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Scores : public OnConsole {
 protected:
  void SetUp() override {
    OnConsole::SetUp();
    ScoreTable = ScoreTableType{};
    ScoreBuf = ScoreRec{};
    ScoreCount = 0;
  }
  // The start of a game on a table file of these bytes.
  void LoadFrom(const Bytes& file) {
    WriteFile(kFile, file);
    LoadHighScores();
  }
  // A whole end of game: the update for `money` (with `name` typed when it
  // qualifies), then the sort and the rewrite as the driver calls them.
  void EndOfGame(int money, const std::string& name = "") {
    dev.Type(name);
    UpdateHighScores(static_cast<std::int16_t>(money));
    SortHighScores(ScoreTable, static_cast<std::int16_t>(ScoreCount - 1));
  }
  ScratchDir scratch;
};

// The name as the entry stores it: upper case, eight characters.
std::string Entered(const std::string& name) { return name + std::string(8 - name.size(), ' '); }

// The unprivileged player of the tests that run as root.
uid_t NobodyUid() { return getpwnam("nobody")->pw_uid; }
gid_t NobodyGid() { return getpwnam("nobody")->pw_gid; }

#define REQUIRE_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to hand files and the game to another user"

enum class Player { Self, Nobody };

// How a game run in a process of its own ended.
struct Outcome {
  int code = -1;    // its exit code
  int signal = 0;   // or the signal that killed it
  std::string farewell;
  bool operator==(const Outcome& o) const { return code == o.code && signal == o.signal; }
  static Outcome Code(int c) { return Outcome{c, 0, ""}; }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (o.signal != 0) return os << "killed by signal " << o.signal;
  return os << "exit code " << o.code << " \"" << o.farewell << "\"";
}

// Runs `body` in a child process (as nobody when the tests run as root and
// `who` says so): how it ended, with what the console said last.
template <typename Body>
Outcome AsPlayer(Player who, Body body) {
  int words[2];
  if (pipe(words) != 0) return {};
  const pid_t pid = Fork([&] {
    close(words[0]);
    if (who == Player::Nobody && getuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(NobodyGid()) != 0 || setuid(NobodyUid()) != 0))
      return 121;
    int code = 0;
    try {
      body();
    } catch (const ProgramExit& exit) {
      code = exit.code;
      if (write(words[1], exit.farewell.data(), exit.farewell.size()) < 0) code = 123;
    } catch (...) {
      code = 122;
    }
    return code;
  });
  close(words[1]);
  Outcome out;
  char chunk[256];
  for (ssize_t n; (n = read(words[0], chunk, sizeof chunk)) > 0;) out.farewell.append(chunk, static_cast<std::size_t>(n));
  close(words[0]);
  if (const std::optional<int> status = Reap(pid)) {
    if (WIFSIGNALED(*status)) out.signal = WTERMSIG(*status);
    else out.code = WEXITSTATUS(*status);
  }
  return out;
}

void OwnedBy(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(chown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// What a folder holds besides the names given.
std::string Leftovers(const std::string& folder = ".", std::set<std::string> expected = {kFile}) {
  std::string out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (expected.count(name) == 0) out += name + " ";
  }
  return out;
}

struct Status {
  bool link = false;
  bool regular = false;
  ino_t inode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};

Status StatusOf(const std::string& path) {
  struct stat st {};
  Status out;
  if (lstat(path.c_str(), &st) != 0) return out;
  out.link = S_ISLNK(st.st_mode);
  out.regular = S_ISREG(st.st_mode);
  out.inode = st.st_ino;
  out.owner = st.st_uid;
  out.group = st.st_gid;
  out.mode = st.st_mode & 07777;
  return out;
}

std::string NewFileName(int attempt = 0) {
  return std::string(kFile) + ".new" + std::to_string(getpid()) + (attempt > 0 ? "." + std::to_string(attempt) : "");
}

// Ten records the sort has work on, and what a qualifying ZED of 1500 makes
// of them: the nine best with ZED in order, then the blank record.
std::vector<std::pair<std::string, int>> Shuffled() {
  auto ten = Ten();
  std::swap(ten[0], ten[4]);
  std::swap(ten[2], ten[7]);
  return ten;
}

Bytes ShuffledWithZed() {
  auto want = Shuffled();
  want.back() = {Entered("ZED"), 1500};
  std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.second > b.second; });
  return Cat(Records(want), kBlank);
}

TEST_F(Scores, LoadFillsTheTableAndCutsLongNames) {
  Bytes file = Records(Ten());
  Bytes damaged = RecordBytes("ABCDEFGHI", -7);
  damaged[0] = static_cast<char>(200);  // a length byte beyond the nine characters there are
  LoadFrom(Cat(file, damaged));
  EXPECT_EQ(ScoreTable[1].nameLength, 3);
  EXPECT_EQ(std::string(ScoreTable[1].name.data(), 3), "ANN");
  EXPECT_EQ(ScoreTable[1].score, 2000);
  EXPECT_EQ(ScoreTable[10].score, 600);
  EXPECT_EQ(ScoreTable[11].nameLength, 9);
  EXPECT_EQ(ScoreTable[11].score, -7);
  EXPECT_EQ(ScoreTable[12].nameLength, 0) << "nothing loaded behind the file's records";
}

TEST_F(Scores, EqualDoesNotQualifyOneMoreDoes) {
  struct Case {
    int money;
    bool qualifies;
  } cases[] = {{600, false}, {601, true}, {-5, false}};
  for (const auto& c : cases) {
    ScriptedDevice keys;
    ConsoleStart(keys);
    WriteFile(kFile, Records(Ten()));
    ScoreTable = ScoreTableType{};
    LoadHighScores();
    keys.Type("zed\r");
    UpdateHighScores(static_cast<std::int16_t>(c.money));
    EXPECT_EQ(keys.ScriptDone(), c.qualifies) << c.money;
    EXPECT_EQ(ScoreCount, c.qualifies ? 11 : 10) << c.money;
    EXPECT_EQ(ReadFile(kFile).size(), c.qualifies ? 132u : 120u) << c.money;
  }
}

TEST_F(Scores, NoQualifyingScoreRewritesTheSameRecordsSorted) {
  auto ten = Ten();
  std::swap(ten[2], ten[5]);  // out of order in the file
  std::swap(ten[3], ten[9]);  // the last record is never moved by the sort
  LoadFrom(Records(ten));
  EndOfGame(100);
  auto want = ten;
  std::stable_sort(want.begin(), want.begin() + 9, [](auto& a, auto& b) { return a.second > b.second; });
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records(want)));
}

TEST_F(Scores, TenSortedRecordsAndAQualifyingScore) {
  LoadFrom(Records(Ten()));
  EndOfGame(1500, "zed\r");
  auto want = Ten();
  want.pop_back();  // the tenth is replaced
  want.insert(want.begin() + 3, {Entered("ZED"), 1500});
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Cat(Records(want), kBlank)));
}

TEST_F(Scores, ElevenRecordsWithABlankLastOne) {
  LoadFrom(Cat(Records(Ten()), kBlank));
  EndOfGame(1700, "ann\r");
  auto want = Ten();
  want.insert(want.begin() + 2, {Entered("ANN"), 1700});
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Cat(Records(want), kBlank))) << "ten best, the blank, and the new blank";
  EXPECT_EQ(ReadFile(kFile).size(), 12u * 12);
}

TEST_F(Scores, EqualScoresKeepTheirOrderAndNegativesSortLow) {
  WriteFile(kFile, Records({{"NEG", -20}, {"A1", 500}, {"ZERO", 0}, {"A2", 500}, {"B", 700}, {"A3", 500},
                            {"C", 100}, {"D", 100}, {"E", 50}, {"F", 40}, {"LAST", -1}}));
  LoadHighScores();
  EndOfGame(10);
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records({{"B", 700}, {"A1", 500}, {"A2", 500}, {"A3", 500}, {"C", 100},
                                      {"D", 100}, {"E", 50}, {"F", 40}, {"ZERO", 0}, {"NEG", -20},
                                      {"LAST", -1}})));
}

TEST_F(Scores, AFileThatIsNotWholeRecordsFailsAtStartUpWhateverItsLength) {
  std::vector<std::pair<std::string, int>> many;
  for (int i = 0; i < 150; ++i) many.push_back({"P" + std::to_string(i), 3000 - i});
  const struct {
    Bytes file;
    const char* what;
  } cases[] = {
      {Cat(Records(Ten()), Bytes(5, 'x')), "125 bytes"},
      {Cat(Records(std::vector(many.begin(), many.begin() + 100)), Bytes(1, 'x')), "1201 bytes"},
      {Cat(Records(many), Bytes(7, 'x')), "150 records and 7 bytes"},
  };
  for (const auto& c : cases) {
    WriteFile(kFile, c.file);
    const ProgramExit exit = ExitOf(LoadHighScores);
    EXPECT_EQ(exit.code, 100) << c.what;
    // The file is named, for the player to move it aside.
    EXPECT_EQ(exit.farewell, "Runtime error 100 at LoadHighScores (High_Scr.DAT: not whole records).") << c.what;
    EXPECT_TRUE(SameRecords(ReadFile(kFile), c.file)) << c.what;
  }
}

TEST_F(Scores, AnEmptyFileLoadsAndFailsAtTheEnd) {
  LoadFrom(Bytes());
  const ProgramExit exit = ExitOf([] { UpdateHighScores(1000); });
  EXPECT_EQ(exit.code, 100);
  EXPECT_EQ(ReadFile(kFile).size(), 0u) << "left unchanged";
}

TEST_F(Scores, FewerThanTenRecordsFailBeforeAnyNameIsAsked) {
  LoadFrom(Records({{"A", 5}, {"B", 4}}));
  dev.Type("x");
  const ProgramExit exit = ExitOf([] { UpdateHighScores(1000); });
  EXPECT_EQ(exit.code, 100);
  EXPECT_EQ(exit.farewell, "Runtime error 100 at UpdateHighScores (High_Scr.DAT: too few records).");
  EXPECT_FALSE(dev.ScriptDone());
}

TEST_F(Scores, AMissingFileIsCreatedWithTheStartingTable) {
  LoadHighScores();
  const Bytes file = ReadFile(kFile);
  ASSERT_EQ(file.size(), 120u);
  int previous = 1000;
  for (int k = 1; k <= 10; ++k) {
    EXPECT_GT(ScoreTable[k].nameLength, 0);
    EXPECT_LT(ScoreTable[k].score, 1000);
    EXPECT_LE(ScoreTable[k].score, previous) << "sorted";
    previous = ScoreTable[k].score;
  }
}

TEST_F(Scores, AMissingFileBehindALinkIsCreatedWhereTheLinkPoints) {
  std::filesystem::create_directory("shared");
  std::filesystem::create_symlink("shared/scores.dat", "link.dat");
  std::filesystem::create_symlink("link.dat", kFile);
  LoadHighScores();
  EXPECT_TRUE(StatusOf(kFile).link);
  EXPECT_TRUE(StatusOf("link.dat").link);
  EXPECT_TRUE(StatusOf("shared/scores.dat").regular);
  EXPECT_EQ(ReadFile("shared/scores.dat").size(), 120u);
  EXPECT_EQ(Leftovers("shared", {"scores.dat"}), "");
}

// A new table cannot be made where the link points, as a folder on the way
// is missing: that is path not found (3), not file not found (2).
TEST_F(Scores, ALinkIntoAFolderThatIsNotThereIsPathNotFound) {
  std::filesystem::create_symlink("gone/scores.dat", kFile);
  const ProgramExit exit = ExitOf(LoadHighScores);
  EXPECT_EQ(exit.code, 3);
  EXPECT_EQ(exit.farewell.rfind("Runtime error 3 at LoadHighScores (", 0), 0u) << exit.farewell;
  EXPECT_NE(exit.farewell.find("gone: No such file or directory"), std::string::npos) << exit.farewell;
  EXPECT_FALSE(std::filesystem::exists("gone"));
}

TEST_F(Scores, AFileThatCannotBeOpenedEndsTheGameNamingIt) {
  std::filesystem::create_directory(kFile);  // there, but no file to read and write
  const ProgramExit exit = ExitOf(LoadHighScores);
  EXPECT_EQ(exit.code, 5);
  EXPECT_NE(exit.farewell.find("High_Scr.DAT"), std::string::npos) << exit.farewell;
  EXPECT_EQ(exit.farewell.rfind("Runtime error 5 at ", 0), 0u) << exit.farewell;
}

TEST_F(Scores, AFileRemovedDuringTheGameIsError2AtTheEnd) {
  LoadFrom(Records(Ten()));
  std::filesystem::remove(kFile);
  EXPECT_EQ(ExitOf([] { UpdateHighScores(1000); }).code, 2);
}

// Writes past `bytes` fail, as on a full disk; SIGXFSZ keeps its default
// action, which would kill a game that did not expect it.
void LimitFileSize(rlim_t bytes) {
  rlimit limit{bytes, RLIM_INFINITY};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(120);
}

TEST_F(Scores, AFullDiskDuringTheAppendLeavesTheFileWhole) {
  LoadFrom(Records(Ten()));
  dev.Type("zed\r");
  const Outcome end = AsPlayer(Player::Self, [] {
    LimitFileSize(125);  // a few bytes of the record would fit
    UpdateHighScores(5000);
  });
  EXPECT_EQ(end, Outcome::Code(101));
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records(Ten())));
}

TEST_F(Scores, ASizeLimitDuringTheRewriteIsError101AndKeepsTheFormerFile) {
  LoadFrom(Records(Ten()));
  dev.Type("zed\r");
  UpdateHighScores(5000);
  const Bytes before = ReadFile(kFile);
  const Outcome end = AsPlayer(Player::Self, [] {
    LimitFileSize(100);
    SortHighScores(ScoreTable, static_cast<std::int16_t>(ScoreCount - 1));
  });
  EXPECT_EQ(end, Outcome::Code(101));
  EXPECT_TRUE(SameRecords(ReadFile(kFile), before));
  EXPECT_EQ(Leftovers(), "") << "no half-written file left behind";
}

TEST_F(Scores, TheRewriteIsSilentOnlyWhenTheFileItselfCannotBeWritten) {
  REQUIRE_ROOT();  // root may write a read-only file
  chmod(".", 0755);
  WriteFile(kFile, Records(Ten()));
  OwnedBy(kFile, NobodyUid(), NobodyGid(), 0644);
  LoadHighScores();
  dev.Type("zed\r");
  const Outcome end = AsPlayer(Player::Nobody, [] {
    UpdateHighScores(5000);
    chmod(kFile, 0444);  // made read-only during the game
    SortHighScores(ScoreTable, static_cast<std::int16_t>(ScoreCount - 1));
  });
  EXPECT_EQ(end, Outcome::Code(0));
  // The former records with the new one appended behind them, unsorted.
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Cat(Records(Ten()), RecordBytes(Entered("ZED"), 5000))));
}

TEST_F(Scores, AFileOfMoreThanAHundredRecordsKeepsTheBestHundred) {
  // The best fifty stand in records 101 to 150.
  std::vector<std::pair<std::string, int>> many;
  for (int i = 0; i < 100; ++i) many.push_back({"LOW" + std::to_string(i), 100 - i});
  for (int i = 0; i < 50; ++i) many.push_back({"TOP" + std::to_string(i), 5000 + i});
  for (const int money : {50, 2000}) {
    SCOPED_TRACE(money);
    WriteFile(kFile, Records(many));
    ScoreTable = ScoreTableType{};
    LoadHighScores();
    EndOfGame(money, "new\r");  // the file's tenth record is 91
    std::vector<std::pair<std::string, int>> want(many.rbegin(), many.rbegin() + 50);
    if (money > 91) want.push_back({Entered("NEW"), money});
    for (int score = 100; want.size() < 100; --score) want.push_back({"LOW" + std::to_string(100 - score), score});
    EXPECT_TRUE(SameRecords(ReadFile(kFile), Records(want)));
  }
}

TEST_F(Scores, AFullTableTakesANewScoreInPlaceOfTheLowest) {
  std::vector<std::pair<std::string, int>> full;
  for (int i = 0; i < 100; ++i) full.push_back({"P" + std::to_string(i), 3000 - i});
  LoadFrom(Records(full));
  EndOfGame(2995, "new\r");
  auto want = full;
  want.pop_back();  // 2901, the lowest
  want.insert(want.begin() + 6, {Entered("NEW"), 2995});  // behind the equal P5
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records(want)));
}

// ---- the rewrite keeps the file what it was, wherever it lives ----

TEST_F(Scores, TheRewriteKeepsTheFileWhatItWas) {
  REQUIRE_ROOT();
  const uid_t nobody = NobodyUid();
  const gid_t nogroup = NobodyGid();
  const std::string shared = "../shared/scores.dat";
  struct Case {
    const char* what;
    Player player;
    // Where the table's bytes are, and whose they are: the same afterwards.
    std::string bytesAt;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::function<void()> around;  // what else the folder holds
    bool inPlace;  // the same file afterwards, not a new one in its place
  } cases[] = {
      {"the player's own file, mode 0600", Player::Self, kFile, 0, 0, 0600, [] {}, false},
      {"another user's group-writable file rewritten by root", Player::Self, kFile, nobody, nogroup, 0664, [] {},
       false},
      {"a link to a table in a shared folder", Player::Self, shared, nobody, nogroup, 0640,
       [&] { std::filesystem::create_symlink(shared, kFile); }, false},
      {"a writable file in a folder the player may not write", Player::Nobody, kFile, nobody, nogroup, 0644, [] {},
       true},
      {"another owner's group-writable file, the player in the group", Player::Nobody, kFile, 0, nogroup, 0664,
       [] { chmod(".", 0777); }, true},
      {"a file with a second name", Player::Self, kFile, 0, 0, 0644,
       [] { std::filesystem::create_hard_link(kFile, "second.dat"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case in a folder of its own, scratch/game, with scratch/shared
    // beside it; nobody may enter both and write neither.
    ScratchDir folder;
    for (const char* made : {"game", "shared"}) std::filesystem::create_directory(made);
    for (const char* reached : {".", "game", "shared"}) chmod(reached, 0755);
    std::filesystem::current_path("game");
    WriteFile(c.bytesAt, Records(Shuffled()));
    OwnedBy(c.bytesAt, c.owner, c.group, c.mode);
    c.around();
    const Status before = StatusOf(c.bytesAt);
    const Status link = StatusOf(kFile);
    dev.Type("zed\r");
    const Outcome end = AsPlayer(c.player, [] {
      ScoreTable = ScoreTableType{};
      LoadHighScores();
      UpdateHighScores(1500);
      SortHighScores(ScoreTable, static_cast<std::int16_t>(ScoreCount - 1));
    });
    EXPECT_EQ(end, Outcome::Code(0));
    EXPECT_TRUE(SameRecords(ReadFile(c.bytesAt), ShuffledWithZed()));
    const Status after = StatusOf(c.bytesAt);
    EXPECT_TRUE(after.regular);
    EXPECT_EQ(after.owner, c.owner);
    EXPECT_EQ(after.group, c.group);
    EXPECT_EQ(after.mode, c.mode);
    EXPECT_EQ(after.inode == before.inode, c.inPlace);
    EXPECT_EQ(StatusOf(kFile).link, link.link);
    if (link.link) {
      EXPECT_EQ(std::filesystem::read_symlink(kFile), shared);
    }
    EXPECT_EQ(Leftovers(".", {kFile, "second.dat"}), "");
    EXPECT_EQ(Leftovers("../shared", {"scores.dat"}), "");
    if (std::filesystem::exists("second.dat")) {
      EXPECT_TRUE(SameRecords(ReadFile("second.dat"), ShuffledWithZed()));
    }
    std::filesystem::current_path(folder.Path());
  }
}

TEST_F(Scores, APlantedLinkAtTheNewFilesNameIsNeverWrittenThrough) {
  const Bytes precious{'m', 'i', 'n', 'e'};
  WriteFile("victim", precious);
  // At start-up, when the table is made, and at the end, when it is rewritten.
  std::filesystem::create_symlink("victim", NewFileName());
  std::filesystem::create_symlink("victim", NewFileName(1));
  LoadHighScores();
  EXPECT_EQ(ReadFile(kFile).size(), 120u);
  std::filesystem::create_directory(NewFileName(2));  // not a name the game may remove
  WriteFile(kFile, Records(Shuffled()));
  ScoreTable = ScoreTableType{};
  LoadHighScores();
  for (int attempt : {0, 1}) {
    std::error_code gone;
    std::filesystem::remove(NewFileName(attempt), gone);
    std::filesystem::create_symlink("victim", NewFileName(attempt));
  }
  EndOfGame(1500, "zed\r");
  EXPECT_EQ(ReadFile("victim"), precious);
  EXPECT_TRUE(StatusOf(kFile).regular);
  EXPECT_TRUE(SameRecords(ReadFile(kFile), ShuffledWithZed()));
}

TEST_F(Scores, WhatAKilledGameLeftIsClearedByTheNextRewrite) {
  WriteFile(kFile, Records(Shuffled()));
  WriteFile("victim", {'v'});
  WriteFile(std::string(kFile) + ".new4242", Records(Ten()));
  std::filesystem::create_symlink("victim", std::string(kFile) + ".new4243.1");
  // Not names the game's new files ever have.
  WriteFile(std::string(kFile) + ".newer", {'x'});
  WriteFile("Other.DAT.new4242", {'x'});
  LoadHighScores();
  EndOfGame(1500, "zed\r");
  EXPECT_TRUE(SameRecords(ReadFile(kFile), ShuffledWithZed()));
  EXPECT_EQ(Leftovers(".", {kFile, "victim", "High_Scr.DAT.newer", "Other.DAT.new4242"}), "");
  EXPECT_EQ(ReadFile("victim"), Bytes{'v'});
}

TEST_F(Scores, AStartingTableThatCannotBeWrittenSaysWhy) {
  REQUIRE_ROOT();
  chmod(".", 0755);  // nobody may not write here
  const Outcome unwritable = AsPlayer(Player::Nobody, [] { LoadHighScores(); });
  EXPECT_EQ(unwritable.code, 5);
  EXPECT_NE(unwritable.farewell.find("Permission denied"), std::string::npos) << unwritable;
  const Outcome full = AsPlayer(Player::Self, [] {
    LimitFileSize(50);
    LoadHighScores();
  });
  EXPECT_EQ(full.code, 101);
  EXPECT_NE(full.farewell.find("File too large"), std::string::npos) << full;
  EXPECT_EQ(Leftovers(".", {}), "") << "nothing half-made left behind";
}

// A whole game in a process of its own that stops after its load and again
// after its append, until it is told to go on.
class GameInProcess {
 public:
  GameInProcess(ScriptedDevice& dev, const std::string& name, int money) {
    if (pipe(go_) != 0 || pipe(done_) != 0) throw std::runtime_error("pipe");
    pid_ = Fork([&] {
      try {
        dev.Type(name + "\r");
        ScoreTable = ScoreTableType{};
        LoadHighScores();
        Pause();
        UpdateHighScores(static_cast<std::int16_t>(money));
        Pause();
        SortHighScores(ScoreTable, static_cast<std::int16_t>(ScoreCount - 1));
      } catch (const ProgramExit& exit) {
        return exit.code;
      }
      return 0;
    });
  }
  // Waits until it has loaded the table, or appended its record.
  bool Reached() {
    char byte;
    return read(done_[0], &byte, 1) == 1;
  }
  void Next() {
    const char byte = 'g';
    if (write(go_[1], &byte, 1) != 1) ADD_FAILURE() << "the game is gone";
  }
  int Finish() {
    Next();
    const std::optional<int> status = Reap(pid_);
    return status ? ExitCode(*status) : -1;
  }

 private:
  void Pause() {
    char byte = 'r';
    if (write(done_[1], &byte, 1) != 1 || read(go_[0], &byte, 1) != 1) _exit(124);
  }
  int go_[2]{};
  int done_[2]{};
  pid_t pid_ = -1;
};

TEST_F(Scores, TwoGamesInOneFolderKeepBothScores) {
  const struct {
    Bytes file;
    const char* what;
  } starts[] = {{Records(Ten()), "ten records"}, {Cat(Records(Ten()), kBlank), "ten and a blank"}};
  for (const auto& start : starts) {
    for (const bool bothLoadFirst : {true, false}) {
      for (const bool annFirst : {true, false}) {
        SCOPED_TRACE(std::string(start.what) + (bothLoadFirst ? ", both at start-up" : ", Bob starts later") +
                     (annFirst ? ", Ann rewrites first" : ", Bob rewrites first"));
        WriteFile(kFile, start.file);
        GameInProcess ann(dev, "ann", 1700);
        ASSERT_TRUE(ann.Reached());
        if (!bothLoadFirst) {
          ann.Next();
          ASSERT_TRUE(ann.Reached());
        }
        GameInProcess bob(dev, "bob", 1500);
        ASSERT_TRUE(bob.Reached());
        if (bothLoadFirst) {
          ann.Next();
          ASSERT_TRUE(ann.Reached());
        }
        bob.Next();
        ASSERT_TRUE(bob.Reached());
        EXPECT_EQ((annFirst ? ann : bob).Finish(), 0);
        EXPECT_EQ((annFirst ? bob : ann).Finish(), 0);
        // Every score there was and both new ones, in order, then the blank.
        auto want = Ten();
        want.insert(want.begin() + 2, {Entered("ANN"), 1700});
        want.insert(want.begin() + 4, {Entered("BOB"), 1500});
        EXPECT_TRUE(SameRecords(ReadFile(kFile), Cat(Records(want), kBlank)));
      }
    }
  }
}

TEST_F(Scores, OneGameAloneAfterAnotherIsAsBefore) {
  // The second game reads the first one's rewritten table: no merging, the
  // tenth record gives way as it always has.
  WriteFile(kFile, Records(Ten()));
  for (const auto& [name, money] : {std::pair{"ann", 1700}, std::pair{"bob", 1500}}) {
    GameInProcess game(dev, name, money);
    ASSERT_TRUE(game.Reached());
    game.Next();
    ASSERT_TRUE(game.Reached());
    EXPECT_EQ(game.Finish(), 0);
  }
  auto want = Ten();
  want.pop_back();
  want.insert(want.begin() + 2, {Entered("ANN"), 1700});
  want.insert(want.begin() + 4, {Entered("BOB"), 1500});
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Cat(Records(want), kBlank)));
}

}  // namespace
}  // namespace pc::test
