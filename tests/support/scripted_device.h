// SPDX-License-Identifier: GPL-2.0-or-later
// The device the tests run the game on: keys from a script, a virtual clock
// that jumps straight to every deadline, a log of every tone and a copy of
// every frame the console presented.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/device.h"

namespace pc::test {

// The game waited for a key that the script does not have.
struct ScriptEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Step {
  Input input;
  // A key without a time is pressed as soon as the game looks at the
  // keyboard (a read or a key test); during a pause it is not yet typed.
  std::optional<long> atMs;
};

struct ToneEvent {
  long atMs;
  std::uint16_t divisor;  // 0: off
};

// A stretch of the speaker's output: the timer divisor (0 for silence) and
// how long it lasted (-1: still sounding at the end of the log).
struct Note {
  std::uint16_t divisor;
  long ms;
  bool operator==(const Note&) const = default;
};

// What the game asks for: ToneOn (hz) held for ms, or a silence of ms.
Note Sound(int hz, long ms);
Note Rest(long ms);
void PrintTo(const Note& note, std::ostream* os);

class ScriptedDevice : public Device {
 public:
  ScriptedDevice();

  // Script building.
  ScriptedDevice& Type(const std::string& text);  // code-page-437 characters
  ScriptedDevice& Press(std::uint16_t keyWord);
  ScriptedDevice& PressAt(long ms, std::uint16_t keyWord);
  ScriptedDevice& Break();
  ScriptedDevice& BreakAt(long ms);
  // The clock stands still at `t`: every shuffle then deals the same deck.
  ScriptedDevice& FixTimeOfDay(TimeOfDay t);
  // Each frame takes this long to go out, as on a slow screen.
  ScriptedDevice& PresentTakes(long ms);

  void Present(const Frame& frame) override;
  Input WaitInput(std::optional<Time> deadline) override;
  void Tone(std::uint16_t divisor, Time at) override;
  Time Now() override { return now_; }
  TimeOfDay ClockTime() override;

  long NowMs() const;
  const std::vector<ToneEvent>& Tones() const { return tones_; }
  // The tone log as notes and silences, from the first tone on.
  std::vector<Note> Notes() const;
  void ClearTones() { tones_.clear(); }
  bool ScriptDone() const { return script_.empty(); }

  struct Shot {
    ScreenImage cells;
    int cursorColumn, cursorRow;
    CursorLook cursor;
    int cursorFirstLine, cursorLastLine;
    long atMs;
  };
  const std::vector<Shot>& Frames() const { return frames_; }

 private:
  Time Epoch() const { return Time{}; }
  std::deque<Step> script_;
  std::vector<ToneEvent> tones_;
  std::vector<Shot> frames_;
  Time now_{};
  TimeOfDay startOfDay_{12, 0, 0, 0};  // runs on with the virtual clock unless fixed
  bool dayFrozen_ = false;
  std::chrono::milliseconds presentTakes_{0};
};

}  // namespace pc::test
