// The player's terminal through ncursesw: shows the console's frames and
// turns what the player types into PC key words.
#pragma once

#include <optional>

#include "console/device.h"
#include "host/display.h"

namespace host {

class Terminal : public Display {
 public:
  // Takes the terminal over: keys unbuffered and unechoed, the screen the
  // game's own. Throws std::runtime_error when stdin/stdout is no terminal.
  Terminal();
  // Gives the terminal back as it was found; also on every other way out.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sends what changed since the last frame, then waits for nothing.
  void Present(const pc::Frame& frame) override;
  pc::Input WaitInput(std::optional<pc::Time> deadline) override;
  // Idempotent; the destructor calls it.
  void Restore();
};

}  // namespace host
