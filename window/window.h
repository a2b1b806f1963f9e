// The PC's text screen in a window of its own, through SDL2 video: every
// dot of the 9x16 cells drawn from the window's character generator in the
// adapter's palette, the blink and the cursor as the adapter draws them, and
// the keys as PC key words. The screen is redrawn only where a cell, the
// cursor or a blink phase changed; while nothing on it blinks, a wait does
// not wake at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "console/device.h"
#include "platform/display.h"
#include "raster/picture.h"

namespace host {

class Window : public Display {
 public:
  struct Size {
    int width, height;
  };
  // Opens the window, at `size` or else at the largest whole multiple of
  // the 4:3 picture that fits the desktop. Throws std::runtime_error with
  // one line for the player when there is no display to open it on.
  // `now` is the clock the blink follows (the tests' own, or the host's).
  explicit Window(std::optional<Size> size = std::nullopt, std::function<pc::Time()> now = pc::Clock::now);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Present(const pc::Frame& frame) override;
  pc::Input WaitInput(std::optional<pc::Time> deadline) override;

  // What the window shows now.
  Screenshot Capture() const;
  // SDL's number for the window, for whoever sends it events.
  std::uint32_t Id() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
