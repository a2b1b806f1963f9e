// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/scratch.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/files.h"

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

void WriteFile(const std::string& name, const Bytes& bytes) { WriteFileText(name, bytes); }

Bytes ReadFile(const std::string& name) { return FileText(name).value_or(Bytes()); }

bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

}  // namespace pc::test
