#include "host/speaker.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>

#include "host/square_wave.h"

namespace host {

namespace {

constexpr int kSampleRate = 48000;
constexpr Uint16 kBufferSamples = 512;
// Two buffers: one being played while the next is filled, and one of slack
// for a callback that comes late.
constexpr int kLatencyBuffers = 2;

void Mute(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

struct Speaker::Impl {
  std::mutex mutex;  // Tone against the opener; the callback never takes it
  std::uint16_t divisor = 0;  // what sounds, for as long as there is no wave
  std::unique_ptr<SquareWave> wave;
  std::atomic<SquareWave*> live{nullptr};
  std::atomic<bool> stopping{false};
  // Bumped whenever the keeper has something to look at: the wave may rest,
  // a tone wants it awake, or the speaker is going. A futex, so neither the
  // callback nor Tone ever waits on it.
  std::atomic<unsigned> nudges{0};
  // Written by the opener, read by the destructor once the opener is joined.
  bool subsystem = false;
  SDL_AudioDeviceID device = 0;
  std::thread opener;

  void Nudge() {
    nudges.fetch_add(1, std::memory_order_release);
    nudges.notify_one();
  }

  static void Callback(void* self, Uint8* stream, int bytes) {
    Impl* impl = static_cast<Impl*>(self);
    SquareWave* w = impl->live.load(std::memory_order_acquire);
    if (w == nullptr) {
      std::memset(stream, 0, static_cast<std::size_t>(bytes));
      return;
    }
    // The format is ours (no format change allowed), so the buffer is S16.
    const std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(stream),
                                      static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
    // SDL may not be called from here; the keeper stops the device.
    if (w->Render(out, pc::Clock::now())) impl->Nudge();
  }

  // Stops the device while the wave is idle. Pausing alone skips only the
  // callback: SDL's audio thread still wakes for every buffer to feed the
  // card silence. Holding the device's lock parks that thread before its
  // next buffer, and nothing but that thread ever waits for it. The pause
  // comes second, so a rest given up never costs the card a buffer the wave
  // did not count; it is there for drivers whose thread skips the lock
  // while paused.
  bool Rest() {
    SDL_LockAudioDevice(device);
    // A tone may have come while the lock was on its way.
    if (!wave->Rest()) {
      SDL_UnlockAudioDevice(device);
      return false;
    }
    SDL_PauseAudioDevice(device, 1);
    return true;
  }

  // Unpaused first, so the thread let go runs the callback at once instead
  // of sitting out one more buffer of silence.
  void Wake() {
    SDL_PauseAudioDevice(device, 0);
    SDL_UnlockAudioDevice(device);
  }

  // The keeper is the opener's thread once the device plays, signals still
  // blocked, asleep on the nudges until the speaker goes. SDL's lock belongs
  // to the thread that took it, so this thread alone rests and wakes.
  void Keep() {
    bool resting = false;
    unsigned seen = nudges.load(std::memory_order_acquire);
    while (!stopping.load()) {
      const bool idle = wave->Idle();
      if (idle && !resting) {
        resting = Rest();
      } else if (!idle && resting) {
        Wake();
        resting = false;
      }
      nudges.wait(seen, std::memory_order_acquire);
      seen = nudges.load(std::memory_order_acquire);
    }
    // Closing the device takes its lock.
    if (resting) SDL_UnlockAudioDevice(device);
  }

  bool Open() {
    // Whatever SDL would say has nowhere to go: stderr is the player's screen.
    SDL_LogSetOutputFunction(Mute, nullptr);
    // The terminal owns SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Blackjack");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem = true;
    if (stopping.load()) return false;

    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) return false;

    const int buffer = have.samples > 0 ? have.samples : kBufferSamples;
    const int rate = have.freq > 0 ? have.freq : kSampleRate;
    {
      // The tone already on when the device is ready sounds from its first
      // sample; later changes queue with their moments.
      std::lock_guard lock(mutex);
      wave = std::make_unique<SquareWave>(rate, kLatencyBuffers * buffer, divisor);
      live.store(wave.get(), std::memory_order_release);
    }
    if (stopping.load()) return false;
    SDL_PauseAudioDevice(device, 0);
    return true;
  }
};

Speaker::Speaker() : impl_(std::make_unique<Impl>()) {
  // Opening a sound device can take a long while (servers, probing), so it
  // happens off the game's thread. That thread, and the audio thread SDL
  // starts from it, inherit a mask with every asynchronous signal blocked, so
  // Ctrl-C and the like reach the game's own handlers on the main thread.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  try {
    impl_->opener = std::thread([impl = impl_.get()] {
      try {
        if (impl->Open()) impl->Keep();
      } catch (...) {
        // No memory for the wave: the game plays on silently.
      }
      // SDL keeps its error text per thread, and frees it only for threads
      // of its own making.
      SDL_TLSCleanup();
    });
  } catch (...) {
    // No thread, no sound; the game's timing does not depend on it.
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

Speaker::~Speaker() {
  impl_->stopping.store(true);
  impl_->Nudge();
  if (impl_->opener.joinable()) impl_->opener.join();
  if (impl_->device != 0) SDL_CloseAudioDevice(impl_->device);
  impl_->live.store(nullptr);
  if (impl_->subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // The hints and the rest of SDL's global state go too, even after a failed
  // start, unless some other part of the program still uses SDL.
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

void Speaker::Tone(std::uint16_t divisor, pc::Time at) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->wave)
    impl_->divisor = divisor;
  else if (impl_->wave->Push(divisor, at))
    impl_->Nudge();
}

}  // namespace host
