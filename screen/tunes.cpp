// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/tunes.h"

#include <initializer_list>

#include "console/console.h"

namespace {

// A tune is a list of notes that Play walks through in order, sounding each for ms and then
// staying silent for gapMs. The named tunes only hand it their lists, while SirenUntilKey drives
// the speaker itself.
struct Note {
  int hz, ms, gapMs;
};

void Play(std::initializer_list<Note> notes) {
  for (const Note& n : notes) {
    ToneOn(n.hz);
    PauseMs(n.ms);
    ToneOff();
    if (n.gapMs != 0) PauseMs(n.gapMs);
  }
}

}  // namespace

void WinTune() {
  Play({{784, 150, 10}, {880, 150, 10}, {988, 100, 10}, {1176, 200, 100}, {988, 100, 15}, {1176, 300, 0}});
}

void LoseTune() { Play({{131, 500, 100}, {65, 550, 0}}); }

void DrawTune() {
  // The second note has no gap, so the repeat follows it at once.
  for (int pair = 0; pair < 2; ++pair) Play({{131, 100, 10}, {262, 100, 0}});
}

void BrokeTune() {
  Play({{131, 600, 100}, {131, 500, 100}, {131, 70, 100}, {131, 600, 100}, {156, 400, 75}, {147, 120, 70},
        {147, 200, 100}, {131, 250, 100}, {131, 250, 100}, {123, 250, 100}, {131, 600, 0}});
}

void SirenUntilKey() {
  for (;;) {
    for (int hz = 500; hz <= 1000; ++hz) {
      // No ToneOff between steps, so the pitch glides.
      ToneOn(hz);
      PauseMs(2);
    }
    ToneOff();
    for (int hz = 1000; hz >= 500; --hz) {
      ToneOn(hz);
      PauseMs(2);
    }
    ToneOff();
    if (KeyWaiting()) return;
  }
}
