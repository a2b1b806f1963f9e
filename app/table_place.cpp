// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/table_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "console/errors.h"
#include "state/globals.h"

namespace host {

namespace {

namespace fs = std::filesystem;

TablePlace At(std::string path) { return {std::move(path), 0, ""}; }

TablePlace Failure(const std::string& path, int error) {
  return {"", pc::OpenErrorCode(error, pc::Sought::Folder),
          "cannot keep the high-score table in " + path + ": " + std::strerror(error)};
}

// Each missing folder on the way is made private to the player, as the
// XDG base directory rules ask; folders that are there are left as they are.
int MakeFolders(const fs::path& folder) {
  fs::path made;
  for (const fs::path& part : folder) {
    made /= part;
    if (mkdir(made.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return errno;
    struct stat st {};
    if (stat(made.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  }
  return 0;
}

}  // namespace

std::string DataFolder(const char* xdgDataHome, const char* home) {
  // Relative values are to be ignored, by the same rules.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return (fs::path(xdgDataHome) / "blackjack").string();
  if (home != nullptr && home[0] == '/') return (fs::path(home) / ".local/share/blackjack").string();
  return "";
}

TablePlace PlaceTable(const std::string& named, const std::string& shared) {
  // lstat: a link is the table even while it leads nowhere yet; the game
  // makes the table where it points.
  struct stat here {};
  if (!named.empty()) {
    if (lstat(named.c_str(), &here) == 0) return At(named);
    // A new table must be possible where it is named, as in the data folder.
    const std::string folder = fs::path(named).parent_path().string();
    const std::string where = folder.empty() ? "." : folder;
    if (access(where.c_str(), W_OK | X_OK) != 0) return Failure(where, errno);
    return At(named);
  }
  if (lstat(kTableFileName, &here) == 0) return At(kTableFileName);
  // The machine's table only where it is there and this player may write
  // it, so that the game needs no privilege of its own; anyone else keeps
  // their own table without a word.
  struct stat machine {};
  if (!shared.empty() && stat(shared.c_str(), &machine) == 0 && S_ISREG(machine.st_mode) &&
      access(shared.c_str(), R_OK | W_OK) == 0)
    return At(shared);

  const std::string folder = DataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (folder.empty()) return {"", pc::kPathNotFound, "no folder for the high-score table: HOME is unset or not absolute"};
  if (const int error = MakeFolders(folder); error != 0) return Failure(folder, error);
  const std::string path = (fs::path(folder) / kTableFileName).string();
  // A table that is not there yet is created by the game; say now, and why,
  // when it cannot be.
  if (access(path.c_str(), F_OK) != 0 && access(folder.c_str(), W_OK | X_OK) != 0) return Failure(folder, errno);
  return At(path);
}

}  // namespace host
