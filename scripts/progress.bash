# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by ./play and scripts/setup: a long step says in a line or two
# what it does, the tools' own output goes to a log, and a failure shows the
# end of that log and names it.

# On a terminal, the text given replaces the line the cursor is on;
# elsewhere (a pipe, CI's log) nothing is said until the step's last line.
progress_line() {
  [ -t 1 ] && printf '\r\033[K  %s' "$1"
  return 0
}

progress_done() {
  [ -t 1 ] && printf '\r\033[K'
  return 0
}

# Reads ninja's output ("[12/151] Building CXX object ...") and keeps one
# line of how far it is.
ninja_progress() {
  local line
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      progress_line "step ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]}"
    fi
  done
  progress_done
}

# Reads apt-get install's output: says once how many packages, how much to
# download and how much disk they take, then keeps one line of how many are
# set up.
apt_progress() {
  local line total=0 ready=0 download=nothing
  while IFS= read -r line; do
    if [[ $line =~ ^([0-9]+)\ upgraded,\ ([0-9]+)\ newly\ installed ]]; then
      total=$((BASH_REMATCH[1] + BASH_REMATCH[2]))
    elif [[ $line =~ ^Need\ to\ get\ (.+)\ of\ archives ]]; then
      download=${BASH_REMATCH[1]}
    elif [[ $line =~ ^After\ this\ operation,\ (.+)\ of\ additional\ disk\ space ]]; then
      local packages=packages
      [ "$total" -eq 1 ] && packages=package
      echo "  $total $packages in all: $download to download, ${BASH_REMATCH[1]} on disk"
    elif [[ $line == "Setting up "* ]]; then
      ready=$((ready + 1))
      progress_line "set up $ready of $total"
    fi
  done
  progress_done
}

# After a failed step: what went wrong, in the tool's own last lines, and
# where the rest is.
show_failure() {
  local what=$1 log=$2
  echo "$what failed; the end of its output:" >&2
  tail -n 20 "$log" | sed 's/^/  /' >&2
  echo "The whole output is in $log." >&2
}
