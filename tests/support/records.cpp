// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/records.h"

#include <algorithm>
#include <cstdint>

namespace pc::test {

Bytes RecordBytes(const std::string& name, int score) {
  Bytes r(12, '\0');
  r[0] = static_cast<char>(name.size());
  name.copy(r.data() + 1, std::min<std::size_t>(name.size(), 9));
  const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(score));
  r[10] = static_cast<char>(s & 0xFF);
  r[11] = static_cast<char>(s >> 8);
  return r;
}

Bytes Records(const std::vector<std::pair<std::string, int>>& records) {
  Bytes out;
  for (const auto& [name, score] : records) out += RecordBytes(name, score);
  return out;
}

namespace {

std::string Describe(const Bytes& b, std::size_t at) {
  if (at >= b.size()) return "none";
  if (at + 12 > b.size()) return "(" + std::to_string(b.size() - at) + " bytes)";
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(b[at + i]); };
  std::string out = "len " + std::to_string(byte(0)) + " \"";
  for (std::size_t i = 1; i <= 9; ++i)
    out += byte(i) >= 32 && byte(i) < 127 ? std::string(1, b[at + i]) : "\\x" + std::to_string(byte(i));
  const auto score = static_cast<std::int16_t>(byte(10) | (byte(11) << 8));
  return out + "\" " + std::to_string(score);
}

}  // namespace

::testing::AssertionResult SameRecords(const std::optional<Bytes>& got, const Bytes& want) {
  if (!got) return ::testing::AssertionFailure() << "there is no file";
  if (*got == want) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << got->size() << " bytes, expected " << want.size() << "\n";
  const auto record = [](const Bytes& b, std::size_t at) { return at < b.size() ? b.substr(at, 12) : Bytes(); };
  for (std::size_t at = 0; at < std::max(got->size(), want.size()); at += 12) {
    if (record(*got, at) != record(want, at))
      failure << "record " << at / 12 + 1 << ": " << Describe(*got, at) << "  expected " << Describe(want, at) << "\n";
  }
  return failure;
}

}  // namespace pc::test
