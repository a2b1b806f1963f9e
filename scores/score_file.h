// SPDX-License-Identifier: GPL-2.0-or-later
// Every system call on the high-score file: which file it is, the lock that
// keeps two games from changing it at once, and a rewrite that leaves the
// file what it was (a link stays a link, its owner and mode stay).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/types.h"

// Which file the table is: HighScoreFileName (state/globals.h), through the
// links the kernel's protected-symlinks rule would follow. Every call below
// that meets another link is fatal with error 5, naming it.

namespace scores {

using FileBytes = std::vector<std::uint8_t>;

// The most of the file a game reads: a full table, and the record that a
// game appends to it before its rewrite, which a game that ended without
// one (killed, or kept from the lock) leaves there. What lies behind is
// never read, and a rewrite leaves it out.
constexpr std::size_t kMostRecords = kTableSize + 1;

// Nothing there yet, where the table is named.
bool TableMissing(const char* where);

// The table opened for reading and writing; a failed open is fatal with
// its code, naming the file and the reason, and so is anything but a
// regular file.
int OpenTable(const char* where);

// A new table where there was none, written beside it and put in its place
// whole. A failure is fatal and says why (a full disk, a folder the player
// may not write).
void CreateTable(const FileBytes& bytes, const char* where);

// Appends one record under the table's lock. A failed open is fatal with
// its code, a failed write with 101, leaving the file as it was.
void AppendRecord(const std::uint8_t (&record)[kRecordBytes], const char* where);

// Rewrites the table under its lock with what `contents` makes of the
// file's first kMostRecords records as they are at that moment. Silent when
// the file cannot be opened for writing; a failed write is fatal (101) and
// leaves the former table whole wherever the rewrite could go through a new
// file.
void RewriteTable(const std::function<FileBytes(const FileBytes& now)>& contents, const char* where);

}  // namespace scores
