// SPDX-License-Identifier: GPL-2.0-or-later
// High-score records as bytes, for the unit tests and the end-to-end tests
// alike: what a test writes into a table file and expects to read back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace pc::test {

// A file's contents, byte by byte.
using Bytes = std::string;

// One 12-byte record: the name's length and characters (at most nine), zeros
// behind them, and the score, little-endian.
Bytes RecordBytes(const std::string& name, int score);
Bytes Records(const std::vector<std::pair<std::string, int>>& records);

// Compares a file's bytes record by record, printing the records that
// differ; no file at all (nullopt) fails too.
::testing::AssertionResult SameRecords(const std::optional<Bytes>& got, const Bytes& want);

}  // namespace pc::test
