// The high-score file, by default "High_Scr.DAT" in the working directory,
// and its table in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// One record, laid out in memory as in the file: a name of at most nine
// characters behind its length byte, then the score, little-endian.
struct ScoreRec {
  std::uint8_t nameLength;
  std::array<char, 9> name;
  std::int16_t score;
};
static_assert(sizeof(ScoreRec) == 12);

constexpr int kTableSize = 100;
// Entries 1..100; entry 0 is not used.
using ScoreTableType = std::array<ScoreRec, kTableSize + 1>;

extern ScoreRec ScoreBuf;
extern ScoreTableType ScoreTable;
extern std::int16_t ScoreCount;
extern std::int16_t NewScorePos;

// The table's path; the host may point it elsewhere before the game starts.
extern std::string HighScoreFileName;
// The new file a rewrite writes before it takes the table's place.
std::string ReplacementFileName();

void LoadHighScores();
void UpdateHighScores(std::int16_t money);
void SortHighScores(ScoreTableType& table, std::int16_t n);
void SaveHighScores(const ScoreTableType& table);

// The file opened for reading and writing at its first record, for the
// readers of the table; a failed open is fatal. `where` names the caller.
class HighScoreFile {
 public:
  explicit HighScoreFile(const char* where);
  ~HighScoreFile();
  HighScoreFile(const HighScoreFile&) = delete;
  HighScoreFile& operator=(const HighScoreFile&) = delete;

  bool AtEnd();
  // The next record into ScoreBuf; fewer than 12 bytes left is fatal.
  void Read();
  // ScoreBuf as a new last record; a failed write leaves the file as it was
  // and is fatal.
  void Append();
  long Records();

 private:
  int fd_;
  long position_ = 0;  // in records
  const char* where_;
};
