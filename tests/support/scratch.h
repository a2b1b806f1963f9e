// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh working directory for a test that touches the high-score file,
// and files in it as bytes.
#pragma once

#include <string>

#include "tests/support/records.h"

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

void WriteFile(const std::string& name, const Bytes& bytes);
Bytes ReadFile(const std::string& name);
bool FileExists(const std::string& name);

}  // namespace pc::test
