#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every source file the project keeps names its licence near its top, in
# its own comment syntax: a file copied out of the tree still says what it
# may be used under. The data files (seeds, JSON, prose) carry none.
set -euo pipefail
cd "$1"
missing=0
while IFS= read -r file; do
  case $file in
    fuzz/corpus/*|*.json|*.md|COPYING|debian/changelog|debian/control|debian/copyright|debian/source/*|debian/*.dirs) continue ;;
  esac
  if ! head -n 3 -- "$file" | grep -q 'SPDX-License-Identifier: GPL-2.0-or-later'; then
    echo "no SPDX line at the head of $file"
    missing=1
  fi
done < <(git ls-files)
exit $missing
