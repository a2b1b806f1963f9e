#include "tests/support/scratch.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <algorithm>

namespace pc::test {

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/blackjack-test-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  path_ = tmpl;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

Bytes RecordBytes(const std::string& name, int score) {
  Bytes r(12, 0);
  r[0] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size() && i < 9; ++i) r[1 + i] = static_cast<std::uint8_t>(name[i]);
  const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(score));
  r[10] = static_cast<std::uint8_t>(s & 0xFF);
  r[11] = static_cast<std::uint8_t>(s >> 8);
  return r;
}

Bytes Records(const std::vector<std::pair<std::string, int>>& records) {
  Bytes out;
  for (const auto& [name, score] : records) {
    const Bytes r = RecordBytes(name, score);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

void WriteFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

namespace {
std::string Describe(const Bytes& b, std::size_t at) {
  if (at + 12 > b.size()) return "(" + std::to_string(b.size() - at) + " bytes)";
  std::string out = "len " + std::to_string(b[at]) + " \"";
  for (int i = 1; i <= 9; ++i) {
    const std::uint8_t c = b[at + i];
    out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
  }
  const auto score = static_cast<std::int16_t>(b[at + 10] | (b[at + 11] << 8));
  return out + "\" " + std::to_string(score);
}
}  // namespace

::testing::AssertionResult SameRecords(const Bytes& got, const Bytes& want) {
  if (got == want) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << got.size() << " bytes, expected " << want.size() << "\n";
  for (std::size_t at = 0; at < std::max(got.size(), want.size()); at += 12) {
    const bool same = at + 12 <= got.size() && at + 12 <= want.size() &&
                      std::equal(got.begin() + at, got.begin() + at + 12, want.begin() + at);
    if (!same)
      failure << "record " << at / 12 + 1 << ": " << (at < got.size() ? Describe(got, at) : "none")
              << "  expected " << (at < want.size() ? Describe(want, at) : "none") << "\n";
  }
  return failure;
}

}  // namespace pc::test
