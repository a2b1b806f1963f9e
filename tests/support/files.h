// SPDX-License-Identifier: GPL-2.0-or-later
// Whole files in one go, for the tests and the benchmarks.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pc::test {

// A whole file, anywhere; nothing when it cannot be read.
std::optional<std::string> FileText(const std::filesystem::path& file);

// Makes `file` hold exactly `bytes`; false when it cannot be written.
bool WriteFileText(const std::filesystem::path& file, std::string_view bytes);

}  // namespace pc::test
