// The device the game runs on for real: the terminal, the speaker and the
// host's clocks.
#pragma once

#include "console/device.h"
#include "host/speaker.h"
#include "host/terminal.h"

namespace host {

class HostDevice : public pc::Device {
 public:
  // Without a speaker the game plays silently, to the same clock.
  HostDevice(Terminal& terminal, Speaker* speaker) : terminal_(terminal), speaker_(speaker) {}
  void Present(const pc::Frame& frame) override { terminal_.Present(frame); }
  pc::Input WaitInput(std::optional<pc::Time> deadline) override {
    return terminal_.WaitInput(deadline);
  }
  void Tone(std::uint16_t divisor, pc::Time at) override {
    if (speaker_ != nullptr) speaker_->Tone(divisor, at);
  }
  pc::Time Now() override { return pc::Clock::now(); }
  pc::TimeOfDay ClockTime() override;

 private:
  Terminal& terminal_;
  Speaker* speaker_;
};

}  // namespace host
