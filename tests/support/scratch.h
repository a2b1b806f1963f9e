// A fresh working directory for a test that touches the high-score file,
// and the file's records as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace pc::test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

using Bytes = std::vector<std::uint8_t>;

// One 12-byte record: the name's length and characters, zeros behind them,
// and the score, little-endian.
Bytes RecordBytes(const std::string& name, int score);
Bytes Records(const std::vector<std::pair<std::string, int>>& records);
void WriteFile(const std::string& name, const Bytes& bytes);
Bytes ReadFile(const std::string& name);
bool FileExists(const std::string& name);

// Compares a file's bytes record by record, printing the records that differ.
::testing::AssertionResult SameRecords(const Bytes& got, const Bytes& want);

}  // namespace pc::test
