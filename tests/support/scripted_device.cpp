// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/scripted_device.h"

#include <cmath>

#include "console/console.h"
#include "console/keys.h"
#include "tests/support/screen.h"

namespace pc::test {
namespace {
// A game that plays on with no key to wait for would otherwise never end.
constexpr long kVirtualLimitMs = 6L * 3600 * 1000;

// Frequency in Hz of a timer divisor, rounded.
int HzOf(std::uint16_t divisor) {
  return static_cast<int>(std::lround(static_cast<double>(kTimerHz) / divisor));
}
}  // namespace

ScriptedDevice::ScriptedDevice() = default;

ScriptedDevice& ScriptedDevice::Type(const std::string& text) {
  for (unsigned char ch : text) Press(KeyWordForChar(ch));
  return *this;
}

ScriptedDevice& ScriptedDevice::Press(std::uint16_t keyWord) {
  script_.push_back(Step{Input{Input::Key, keyWord, 0}, std::nullopt});
  return *this;
}

ScriptedDevice& ScriptedDevice::PressAt(long ms, std::uint16_t keyWord) {
  script_.push_back(Step{Input{Input::Key, keyWord, 0}, ms});
  return *this;
}

ScriptedDevice& ScriptedDevice::Break() {
  script_.push_back(Step{Input{Input::Break, 0, 0}, std::nullopt});
  return *this;
}

ScriptedDevice& ScriptedDevice::BreakAt(long ms) {
  script_.push_back(Step{Input{Input::Break, 0, 0}, ms});
  return *this;
}

ScriptedDevice& ScriptedDevice::FixTimeOfDay(TimeOfDay t) {
  startOfDay_ = t;
  dayFrozen_ = true;
  return *this;
}

void ScriptedDevice::Present(const Frame& frame) {
  frames_.push_back(Shot{*frame.cells, frame.cursorColumn, frame.cursorRow, frame.cursor, frame.cursorFirstLine,
                         frame.cursorLastLine, NowMs()});
  now_ += presentTakes_;
}

ScriptedDevice& ScriptedDevice::PresentTakes(long ms) {
  presentTakes_ = std::chrono::milliseconds(ms);
  return *this;
}

Input ScriptedDevice::WaitInput(std::optional<Time> deadline) {
  if (NowMs() > kVirtualLimitMs)
    throw ScriptEnded("the game ran for hours of virtual time without finishing");
  const bool poll = deadline && *deadline <= now_;
  if (!script_.empty()) {
    const Step& next = script_.front();
    if (next.atMs) {
      const Time at = Epoch() + std::chrono::milliseconds(*next.atMs);
      if (!deadline || at <= *deadline) {
        if (at > now_) now_ = at;
        const Input in = next.input;
        script_.pop_front();
        return in;
      }
    } else if (!deadline || poll) {
      const Input in = next.input;
      script_.pop_front();
      return in;
    }
  } else if (!deadline) {
    ScreenImage image;
    GetScreenImage(image);
    throw ScriptEnded("the game waits for a key the script does not have; the screen:\n" +
                      ScreenText(image));
  }
  if (deadline && *deadline > now_) now_ = *deadline;
  return Input{};
}

void ScriptedDevice::Tone(std::uint16_t divisor, Time at) {
  tones_.push_back(ToneEvent{
      std::chrono::duration_cast<std::chrono::milliseconds>(at - Epoch()).count(), divisor});
}

long ScriptedDevice::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - Epoch()).count();
}

TimeOfDay ScriptedDevice::ClockTime() {
  long hund = ((startOfDay_.hours * 60L + startOfDay_.minutes) * 60 + startOfDay_.seconds) * 100 +
              startOfDay_.hundredths + (dayFrozen_ ? 0 : NowMs() / 10);
  hund %= 24L * 3600 * 100;
  return TimeOfDay{static_cast<int>(hund / 360000), static_cast<int>(hund / 6000 % 60),
                   static_cast<int>(hund / 100 % 60), static_cast<int>(hund % 100)};
}

std::vector<Note> ScriptedDevice::Notes() const {
  std::vector<Note> notes;
  for (std::size_t i = 0; i + 1 < tones_.size(); ++i) {
    const long ms = tones_[i + 1].atMs - tones_[i].atMs;
    const std::uint16_t divisor = tones_[i].divisor;
    if (ms == 0) continue;  // retuned at once: not heard
    if (!notes.empty() && notes.back().divisor == divisor) {
      notes.back().ms += ms;  // an off after an off, say
    } else {
      notes.push_back(Note{divisor, ms});
    }
  }
  if (!tones_.empty() && tones_.back().divisor != 0) notes.push_back(Note{tones_.back().divisor, -1});
  return notes;
}

Note Sound(int hz, long ms) { return Note{static_cast<std::uint16_t>(kTimerHz / hz), ms}; }
Note Rest(long ms) { return Note{0, ms}; }

void PrintTo(const Note& note, std::ostream* os) {
  if (note.divisor == 0) {
    *os << "rest " << note.ms << " ms";
  } else {
    *os << "~" << HzOf(note.divisor) << " Hz (divisor " << note.divisor << ") " << note.ms << " ms";
  }
}

}  // namespace pc::test
