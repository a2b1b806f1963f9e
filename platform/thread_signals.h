// A thread takes its signal mask from the thread that starts it, and so do
// the threads the libraries start inside it.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace host {

// While one of these lives, threads started on this thread take no
// asynchronous signal: those reach the game's own thread, whose handlers
// expect them there and which holds them off while it writes the
// high-score table. The faults stay, so a crash is still reported where it
// happens.
class NoSignalsForNewThreads {
 public:
  NoSignalsForNewThreads() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~NoSignalsForNewThreads() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  NoSignalsForNewThreads(const NoSignalsForNewThreads&) = delete;
  NoSignalsForNewThreads& operator=(const NoSignalsForNewThreads&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace host
