// SPDX-License-Identifier: GPL-2.0-or-later
// Where the high-score table lives: the file the player named, the table in
// the current folder as always, then the table everyone on the machine
// shares where the administrator made one the player may write, else the
// player's own in their data folder.
#pragma once

#include <string>

namespace host {

struct TablePlace {
  std::string path;   // empty when no table can be had
  int code = 0;       // then the run-time error's code,
  std::string error;  // and a line naming the path and the reason
};

// The player's folder for the table, from the values of XDG_DATA_HOME and
// HOME (null when unset); empty when neither gives an absolute path.
std::string DataFolder(const char* xdgDataHome, const char* home);

// Chooses the table before the game starts. `named` is --scores' value, or
// empty; `shared` is the machine's table (BLACKJACK_SHARED_TABLE), or empty
// for none. When the data folder is chosen it is made (mode 0700, with any
// missing parents), so that the game can create the table there.
TablePlace PlaceTable(const std::string& named, const std::string& shared);

}  // namespace host
