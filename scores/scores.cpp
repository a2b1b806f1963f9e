#include "scores/scores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "console/console.h"
#include "scores/name_entry.h"
#include "state/globals.h"

namespace {

constexpr int kReadError = 100;
constexpr int kWriteError = 101;

// The table that comes with the game: invented players, below 1000.
constexpr std::pair<const char*, std::int16_t> kStartingTable[] = {
    {"MAVERICK", 950}, {"LUCKY   ", 900}, {"ROYAL   ", 850}, {"SHARK   ", 800}, {"DIAMOND ", 750},
    {"SPADES  ", 700}, {"JOKER   ", 650}, {"CLUBS   ", 600}, {"HEARTS  ", 550}, {"ROOKIE  ", 500},
};

// The run-time error codes of a failed open.
int OpenErrorCode(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    default: return 5;
  }
}

ScoreRec Record(const char* name, std::int16_t score) {
  ScoreRec r{};
  r.nameLength = static_cast<std::uint8_t>(std::strlen(name));
  std::memcpy(r.name.data(), name, r.nameLength);
  r.score = score;
  return r;
}

// Records move as 12 bytes; the score is little-endian whatever the host.
void Pack(const ScoreRec& r, unsigned char* out) {
  out[0] = r.nameLength;
  std::memcpy(out + 1, r.name.data(), 9);
  const auto score = static_cast<std::uint16_t>(r.score);
  out[10] = static_cast<unsigned char>(score & 0xFF);
  out[11] = static_cast<unsigned char>(score >> 8);
}

void Unpack(const unsigned char* in, ScoreRec& r) {
  r.nameLength = in[0];
  std::memcpy(r.name.data(), in + 1, 9);
  r.score = static_cast<std::int16_t>(in[10] | (in[11] << 8));
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `count` records to a new file beside the table and puts it in the
// table's place in one step, so that no crash or full disk leaves a cut
// table behind.
enum class Replace { Done, NotCreated, WriteFailed };

Replace ReplaceFile(const ScoreRec* records, int count) {
  const std::string temporary = ReplacementFileName();
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Replace::NotCreated;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    unsigned char bytes[12];
    Pack(records[i], bytes);
    ok = WriteAll(fd, bytes, sizeof bytes);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(temporary.c_str());
    return Replace::WriteFailed;
  }
  if (rename(temporary.c_str(), HighScoreFileName.c_str()) != 0) {
    unlink(temporary.c_str());
    return Replace::NotCreated;
  }
  return Replace::Done;
}

void CopyName(const ScoreRec& from, ScoreRec& to) {
  to.nameLength = from.nameLength > 9 ? 9 : from.nameLength;
  to.name = from.name;
  to.score = from.score;
}

}  // namespace

std::string ReplacementFileName() {
  return HighScoreFileName + ".new" + std::to_string(getpid());
}

HighScoreFile::HighScoreFile(const char* where) : fd_(-1), where_(where) {
  fd_ = open(HighScoreFileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    pc::FatalError(OpenErrorCode(error),
                   std::string(where) + " (" + HighScoreFileName + ": " + std::strerror(error) + ")");
  }
}

HighScoreFile::~HighScoreFile() {
  if (fd_ >= 0) close(fd_);
}

long HighScoreFile::Records() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return 0;
  return static_cast<long>(st.st_size / 12);
}

bool HighScoreFile::AtEnd() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return true;
  return position_ * 12 >= st.st_size;
}

void HighScoreFile::Read() {
  unsigned char bytes[12];
  const ssize_t n = pread(fd_, bytes, sizeof bytes, position_ * 12);
  if (n != static_cast<ssize_t>(sizeof bytes)) pc::FatalError(kReadError, where_);
  Unpack(bytes, ScoreBuf);
  ++position_;
}

void HighScoreFile::Append() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) pc::FatalError(kWriteError, where_);
  unsigned char bytes[12];
  Pack(ScoreBuf, bytes);
  const ssize_t n = pwrite(fd_, bytes, sizeof bytes, st.st_size);
  if (n != static_cast<ssize_t>(sizeof bytes)) {
    // A cut record would make the next start fail: take it back first.
    if (ftruncate(fd_, st.st_size) != 0) { /* the error below is reported all the same */ }
    pc::FatalError(kWriteError, where_);
  }
}

void LoadHighScores() {
  if (access(HighScoreFileName.c_str(), F_OK) != 0 && errno == ENOENT) {
    ScoreRec records[std::size(kStartingTable)];
    for (std::size_t i = 0; i < std::size(kStartingTable); ++i)
      records[i] = Record(kStartingTable[i].first, kStartingTable[i].second);
    // If even that fails, the open below reports why.
    ReplaceFile(records, static_cast<int>(std::size(kStartingTable)));
  }
  HighScoreFile file("LoadHighScores");
  // Only the table's hundred entries are loaded from a longer file.
  for (int k = 1; k <= kTableSize && !file.AtEnd(); ++k) {
    file.Read();
    CopyName(ScoreBuf, ScoreTable[k]);
  }
}

void UpdateHighScores(std::int16_t money) {
  long count = 0;
  {
    HighScoreFile file("UpdateHighScores");
    for (int i = 1; i <= 10; ++i) file.Read();
    count = file.Records();
  }
  if (money > ScoreBuf.score) {
    HighScoreFile file("UpdateHighScores");
    while (!file.AtEnd()) file.Read();
    const long n = file.Records();
    if (n < kTableSize) {
      NewScorePos = static_cast<std::int16_t>(n);
      count = n + 1;
    } else {
      // A full table: the new record takes the lowest entry's place, and
      // the whole table is sorted.
      NewScorePos = 1;
      for (int k = 2; k <= kTableSize; ++k)
        if (ScoreTable[k].score <= ScoreTable[NewScorePos].score) NewScorePos = static_cast<std::int16_t>(k);
      count = kTableSize + 1;
    }
    EnterScoreName();
    ScoreBuf.score = money;
    file.Append();
    CopyName(ScoreBuf, ScoreTable[NewScorePos]);
  }
  ScoreCount = static_cast<std::int16_t>(count > 32767 ? 32767 : count);
}

void SortHighScores(ScoreTableType& table, std::int16_t n) {
  const int last = n > kTableSize ? kTableSize : n;
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = 1; i <= last - 1; ++i) {
      if (table[i].score < table[i + 1].score) {
        std::swap(table[i], table[i + 1]);
        exchanged = true;
      }
    }
  }
  SaveHighScores(table);
}

void SaveHighScores(const ScoreTableType& table) {
  const int count = ScoreCount > kTableSize ? kTableSize : ScoreCount;
  if (count < 0) return;
  if (ReplaceFile(&table[1], count) == Replace::WriteFailed) pc::FatalError(kWriteError, "SaveHighScores");
}
