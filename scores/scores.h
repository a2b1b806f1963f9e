// The high-score file and its table in memory.
#pragma once

#include <array>
#include <cstdint>

// One record, laid out in memory as in the file: a name of at most nine
// characters behind its length byte, then the score, little-endian.
struct ScoreRec {
  std::uint8_t nameLength;
  std::array<char, 9> name;
  std::int16_t score;
};
static_assert(sizeof(ScoreRec) == 12);

// Entries 1..100; entry 0 is not used.
using ScoreTableType = std::array<ScoreRec, 101>;

extern ScoreTableType ScoreTable;
extern std::int16_t ScoreCount;

void LoadHighScores();
void UpdateHighScores(std::int16_t money);
void SortHighScores(ScoreTableType& table, std::int16_t n);
