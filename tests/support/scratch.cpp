#include "tests/support/scratch.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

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

}  // namespace pc::test
