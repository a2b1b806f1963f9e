// The high-score file byte for byte: load, qualification, append, sort and
// rewrite, and what happens when the file is damaged, missing or full.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "console/keys.h"
#include "scores/scores.h"
#include "state/globals.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch.h"

namespace pc::test {
namespace {

const char* const kFile = "High_Scr.DAT";

// Highest first, with 600 in tenth place. Tests rely on these values for the qualifying limit and
// for the position where a new score is inserted.
std::vector<std::pair<std::string, int>> Ten() {
  return {{"ANN", 2000}, {"BOB", 1800}, {"CY", 1600}, {"DI", 1400}, {"ED", 1200},
          {"FAY", 1000}, {"GUS", 900},  {"HAL", 800}, {"IVY", 700}, {"JO", 600}};
}

// One whole record with name length 0 and score 0, as an unfilled table entry is written to the
// file.
const Bytes kBlank(12, 0);

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Scores : public OnConsole {
 protected:
  void SetUp() override {
    OnConsole::SetUp();
    // These globals outlive a test. Entries behind the loaded records are expected to be blank, so
    // leftovers from an earlier test would break the comparisons.
    ScoreTable = ScoreTableType{};
    ScoreBuf = ScoreRec{};
    ScoreCount = 0;
  }
  void TearDown() override {
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    // The limit belongs to the whole process, so one left by LimitFileSize would make file writes
    // in later tests fail.
    setrlimit(RLIMIT_FSIZE, &unlimited);
  }
  // A whole end of game: the update for `money` (with `name` typed when it
  // qualifies), then the sort and the rewrite as the driver calls them.
  void EndOfGame(int money, const std::string& name = "") {
    // The keys must be queued before the update, which reads the name while it runs.
    dev.Type(name);
    UpdateHighScores(static_cast<std::int16_t>(money));
    // ScoreCount is read after the update, which raises it for a qualifying score. From ten
    // records, a miss sorts the first 9 entries; a hit makes the count 11 and sorts 10, including
    // the new entry.
    SortHighScores(ScoreTable, static_cast<std::int16_t>(ScoreCount - 1));
  }
  ScratchDir scratch;
};

// The name as the entry stores it: upper case, eight characters.
std::string Entered(const std::string& name) { return name + std::string(8 - name.size(), ' '); }

TEST_F(Scores, LoadFillsTheTableAndCutsLongNames) {
  Bytes file = Records(Ten());
  Bytes damaged = RecordBytes("ABCDEFGHI", -7);
  damaged[0] = 200;  // a length byte beyond the nine characters there are
  WriteFile(kFile, Cat(file, damaged));
  LoadHighScores();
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
    // A new device for each case keeps keys left unread by a score that missed from reaching the
    // next one.
    ScriptedDevice keys;
    ConsoleStart(keys);
    WriteFile(kFile, Records(Ten()));
    ScoreTable = ScoreTableType{};
    LoadHighScores();
    keys.Type("zed\r");
    UpdateHighScores(static_cast<std::int16_t>(c.money));
    EXPECT_EQ(keys.ScriptDone(), c.qualifies) << c.money;
    // The third case expects 10 after the second left 11, so loading has to restart the count
    // rather than add to it.
    EXPECT_EQ(ScoreCount, c.qualifies ? 11 : 10) << c.money;
    // The update itself appends the 12-byte record, taking 120 bytes to 132 before any sort or
    // rewrite.
    EXPECT_EQ(ReadFile(kFile).size(), c.qualifies ? 132u : 120u) << c.money;
  }
}

TEST_F(Scores, NoQualifyingScoreRewritesTheSameRecordsSorted) {
  auto ten = Ten();
  std::swap(ten[2], ten[5]);  // out of order in the file
  std::swap(ten[3], ten[9]);  // the last record is never moved by the sort
  WriteFile(kFile, Records(ten));
  LoadHighScores();
  EndOfGame(100);
  auto want = ten;
  // Only the first nine are sorted. DI (1400), swapped into the last place, therefore stays there
  // behind JO (600).
  std::stable_sort(want.begin(), want.begin() + 9, [](auto& a, auto& b) { return a.second > b.second; });
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records(want)));
}

TEST_F(Scores, TenSortedRecordsAndAQualifyingScore) {
  WriteFile(kFile, Records(Ten()));
  LoadHighScores();
  EndOfGame(1500, "zed\r");
  auto want = Ten();
  want.pop_back();  // the tenth is replaced
  // 1500 belongs between CY (1600) and DI (1400), at index 3. In the table ZED takes JO's place,
  // and the eleventh entry, counted but never filled, is written as the blank.
  want.insert(want.begin() + 3, {Entered("ZED"), 1500});
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Cat(Records(want), kBlank)));
}

TEST_F(Scores, ElevenRecordsWithABlankLastOne) {
  WriteFile(kFile, Cat(Records(Ten()), kBlank));
  LoadHighScores();
  EndOfGame(1700, "ann\r");
  auto want = Ten();
  // The new score goes into the blank eleventh entry, so JO is kept: eleven named records and one
  // blank make twelve, 144 bytes.
  want.insert(want.begin() + 2, {Entered("ANN"), 1700});
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Cat(Records(want), kBlank))) << "ten best, the blank, and the new blank";
  EXPECT_EQ(ReadFile(kFile).size(), 12u * 12);
}

TEST_F(Scores, EqualScoresKeepTheirOrderAndNegativesSortLow) {
  WriteFile(kFile, Records({{"NEG", -20}, {"A1", 500}, {"ZERO", 0}, {"A2", 500}, {"B", 700}, {"A3", 500},
                            {"C", 100}, {"D", 100}, {"E", 50}, {"F", 40}, {"LAST", -1}}));
  LoadHighScores();
  // 10 beats LAST (-1) but not F (40), the tenth record in file order, so it does not qualify.
  // LAST then stays at the end, even behind NEG (-20), because the sort leaves out the last
  // record.
  EndOfGame(10);
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records({{"B", 700}, {"A1", 500}, {"A2", 500}, {"A3", 500}, {"C", 100},
                                      {"D", 100}, {"E", 50}, {"F", 40}, {"ZERO", 0}, {"NEG", -20},
                                      {"LAST", -1}})));
}

TEST_F(Scores, AFileThatIsNotWholeRecordsFailsAtStartUp) {
  WriteFile(kFile, Cat(Records(Ten()), Bytes(5, 'x')));
  EXPECT_EQ(ExitOf(LoadHighScores).code, 100);
}

TEST_F(Scores, AnEmptyFileLoadsAndFailsAtTheEnd) {
  WriteFile(kFile, {});
  LoadHighScores();
  // Loading accepts zero records, but the update needs a tenth record to compare with and ends the
  // program when it cannot read one.
  const ProgramExit exit = ExitOf([] { UpdateHighScores(1000); });
  EXPECT_EQ(exit.code, 100);
  EXPECT_EQ(ReadFile(kFile).size(), 0u) << "left unchanged";
}

TEST_F(Scores, FewerThanTenRecordsFailBeforeAnyNameIsAsked) {
  WriteFile(kFile, Records({{"A", 5}, {"B", 4}}));
  LoadHighScores();
  dev.Type("x");
  EXPECT_EQ(ExitOf([] { UpdateHighScores(1000); }).code, 100);
  // The typed key is still waiting, which shows that the failure came before any input was read.
  EXPECT_FALSE(dev.ScriptDone());
}

TEST_F(Scores, AMissingFileIsCreatedWithTheStartingTable) {
  // With no file present, loading both writes the ten starting records and fills the table with
  // them.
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

TEST_F(Scores, AFileThatCannotBeOpenedEndsTheGameNamingIt) {
  std::filesystem::create_directory(kFile);  // there, but no file to read and write
  const ProgramExit exit = ExitOf(LoadHighScores);
  EXPECT_EQ(exit.code, 5);
  EXPECT_NE(exit.farewell.find("High_Scr.DAT"), std::string::npos) << exit.farewell;
  // A search from the end limited to position 0 can match only at the start, so this checks the
  // prefix.
  EXPECT_EQ(exit.farewell.rfind("Runtime error 5 at ", 0), 0u) << exit.farewell;
}

TEST_F(Scores, AFileRemovedDuringTheGameIsError2AtTheEnd) {
  WriteFile(kFile, Records(Ten()));
  LoadHighScores();
  std::filesystem::remove(kFile);
  // The update opens the file again instead of relying on the loaded table, and unlike the load it
  // does not create a missing one.
  EXPECT_EQ(ExitOf([] { UpdateHighScores(1000); }).code, 2);
}

// Writes past `bytes` fail as on a full disk.
void LimitFileSize(rlim_t bytes) {
  // The signal's default action would kill the test process; when it is ignored, the write fails
  // with an error the program can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays unlimited so that TearDown can raise the
  // soft one again.
  rlimit limit{bytes, RLIM_INFINITY};
  // A failed ASSERT returns from this helper only; the calling test would carry on without the
  // limit.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

TEST_F(Scores, AFullDiskDuringTheAppendLeavesTheFileWhole) {
  WriteFile(kFile, Records(Ten()));
  LoadHighScores();
  // The file holds 120 bytes, so 5 of the new record's 12 could be written. The expected result
  // has no such partial record at its end.
  LimitFileSize(125);  // a few bytes of the record would fit
  dev.Type("zed\r");
  EXPECT_EQ(ExitOf([] { UpdateHighScores(5000); }).code, 101);
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records(Ten())));
}

TEST_F(Scores, AFullDiskDuringTheRewriteKeepsTheFormerFile) {
  WriteFile(kFile, Records(Ten()));
  LoadHighScores();
  dev.Type("zed\r");
  UpdateHighScores(5000);
  const Bytes before = ReadFile(kFile);
  // Set only after the update, whose append needs 132 bytes. The rewrite then runs out at byte 100
  // of its separate file, and the old one must survive.
  LimitFileSize(100);
  EXPECT_EQ(ExitOf([] { SortHighScores(ScoreTable, static_cast<std::int16_t>(ScoreCount - 1)); }).code, 101);
  EXPECT_TRUE(SameRecords(ReadFile(kFile), before));
  EXPECT_FALSE(FileExists(ReplacementFileName())) << "no half-written file left behind";
}

TEST_F(Scores, ARewriteThatCannotCreateItsFileIsSilent) {
  WriteFile(kFile, Records(Ten()));
  LoadHighScores();
  // A directory under that name prevents the replacement file from being created. EndOfGame must
  // still return normally, leaving what the append wrote.
  std::filesystem::create_directory(ReplacementFileName());
  EndOfGame(5000, "zed\r");
  // The former records with the new one appended behind them, unsorted.
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Cat(Records(Ten()), RecordBytes(Entered("ZED"), 5000))));
}

TEST_F(Scores, AFileOfMoreThanAHundredRecords) {
  std::vector<std::pair<std::string, int>> many;
  for (int i = 0; i < 130; ++i) many.push_back({"P" + std::to_string(i), 3000 - i});
  WriteFile(kFile, Records(many));
  LoadHighScores();
  // The table counts from 1, so entry 100 holds P99 with 2901; the 30 records behind it are not
  // loaded and disappear in the rewrite.
  EXPECT_EQ(ScoreTable[100].score, 3000 - 99);
  EndOfGame(100);  // does not qualify
  auto want = std::vector(many.begin(), many.begin() + 100);
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records(want))) << "written back with the first hundred";
}

TEST_F(Scores, AFullTableTakesANewScoreInPlaceOfTheLowest) {
  std::vector<std::pair<std::string, int>> full;
  for (int i = 0; i < 100; ++i) full.push_back({"P" + std::to_string(i), 3000 - i});
  WriteFile(kFile, Records(full));
  LoadHighScores();
  EndOfGame(2995, "new\r");
  auto want = full;
  want.pop_back();  // 2901, the lowest
  // P0 to P5 score 3000 down to 2995, so the new 2995 follows them at index 6. The file stays at
  // one hundred records, with no blank added.
  want.insert(want.begin() + 6, {Entered("NEW"), 2995});  // behind the equal P5
  EXPECT_TRUE(SameRecords(ReadFile(kFile), Records(want)));
}

}  // namespace
}  // namespace pc::test
