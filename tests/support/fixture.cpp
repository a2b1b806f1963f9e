// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fixture.h"

#include <cstdlib>

#include "state/globals.h"
#include "windows/windows.h"

namespace pc::test {

void OnConsoleWithWindows::SetUp() {
  OnConsole::SetUp();
  InitWindows();
}

void OnConsoleWithWindows::TearDown() {
  while (WinLevel > 0) CloseWindow();
  WindowBlockAllocator = std::malloc;
}

}  // namespace pc::test
