// SPDX-License-Identifier: GPL-2.0-or-later
// The game started through a shell line, for what the harness alone does
// not give: variables made from the child's own HOME, stderr apart from the
// terminal.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/pty_game.h"

namespace e2e {

// `prefix` runs first (assignments, `cd /`, ...); the game's stderr goes to
// a file beside its HOME, read back by Stderr.
inline PtyOptions GameVia(const std::string& prefix, const std::vector<std::string>& arguments,
                          const std::string& executable = GameExecutable()) {
  PtyOptions options;
  // The file is named before the prefix may change HOME.
  options.command = {"/bin/sh", "-c",
                     "stderr_file=\"$HOME/../stderr\"; " + prefix + " exec \"$0\" \"$@\" 2>\"$stderr_file\"",
                     executable};
  options.command.insert(options.command.end(), arguments.begin(), arguments.end());
  return options;
}

inline std::string Stderr(const PtyGame& game) {
  return FileText(game.Home().parent_path() / "stderr").value_or("");
}

// The pty turns each line end into CR LF.
inline std::string WithoutReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

}  // namespace e2e
