#include "host/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "host/terminal_input.h"
#include "host/terminal_output.h"

namespace host {
namespace {

using pc::Clock;
using pc::Input;

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// Signals whose default action ends the program with a core: the terminal
// is put right before it goes.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGXCPU, SIGXFSZ};
constexpr std::size_t kCaughtCount = std::size(kCaughtSignals);
constexpr std::size_t kFatalCount = std::size(kFatalSignals);

// Keys typed while the game cannot take them (the window too small) wait
// here; a paste of a whole book does not.
constexpr std::size_t kMostQueued = 1024;

// DECSCUSR shapes: the PC's cursor blinks.
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;

// ---------------------------------------------------------------------------
// What the signal handlers see. They may only touch lock-free atomics, the
// wake-up pipe and the bytes prepared for a crash.

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<std::uint64_t> gCaught{0};  // one bit per signal number
std::atomic<int> gWakeFd{-1};
std::atomic<bool> gTaken{false};  // the terminal is in the game's modes now

// Written with plain write() by a crashing program: the capabilities that
// end the game's screen, without padding.
char gCrashBytes[512];
std::atomic<std::size_t> gCrashLength{0};
termios gShellModes{};
std::atomic<bool> gHaveShellModes{false};

alignas(16) char gAltStack[64 * 1024];

constexpr std::uint64_t Bit(int sig) { return std::uint64_t{1} << sig; }

void OnSignal(int sig) {
  const int saved = errno;
  gCaught.fetch_or(Bit(sig));
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(gWakeFd.load(), &byte, 1);
  errno = saved;
}

// Best effort from inside a dying process: the screen's end and the shell's
// modes, then the signal's own action (a core, a message from the shell).
void RestoreForCrash() {
  if (!gTaken.exchange(false)) return;
  const std::size_t length = gCrashLength.load();
  if (length > 0) {
    [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, gCrashBytes, length);
  }
  if (gHaveShellModes.load()) tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
}

void OnFatal(int sig) {
  RestoreForCrash();
  // SA_RESETHAND has put the default action back; it runs when this returns.
  raise(sig);
}

// ---------------------------------------------------------------------------

struct State {
  SCREEN* screen = nullptr;
  int wakeRead = -1;
  int wakeWrite = -1;
  struct sigaction oldCaught[kCaughtCount]{};
  struct sigaction oldFatal[kFatalCount]{};
  bool handlersInstalled = false;
  bool altStackOurs = false;

  Palette palette = Palette::Mono;
  PairTable pairs{0};
  wchar_t glyphs[256]{};

  // Terminfo strings; null when the terminal lacks them.
  const char* cursorStyle = nullptr;       // Ss: DECSCUSR
  const char* cursorStyleReset = nullptr;  // Se
  const char* cursorHide = nullptr;
  const char* cursorNormal = nullptr;
  const char* cursorVisible = nullptr;

  KeyDecoder decoder;
  Clock::time_point escapeDue{};
  std::deque<Input> queue;
  bool inputGone = false;

  bool small = false;
  pc::ScreenImage wanted{};
  pc::ScreenImage shown{};
  bool shownValid = false;
  int cursorColumn = 0;
  int cursorRow = 0;
  pc::CursorLook look = pc::CursorLook::Underline;
  std::optional<pc::CursorLook> lookShown;  // none: the terminal's is unknown
};

State* gState = nullptr;

const char* Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

// Curses writes its own buffer out at the end of each update, while putp
// would go through stdio and linger there; so strings of ours go straight
// to the terminal, between updates, and nothing overtakes anything.
void Send(const char* capability) {
  if (capability == nullptr) return;
  const std::string bytes = WithoutPadding(capability);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
}

void PrepareCrashBytes(const State& s) {
  std::string bytes;
  auto add = [&bytes](const char* capability) {
    if (capability != nullptr) bytes += WithoutPadding(capability);
  };
  add(Capability("sgr0"));
  add(s.cursorNormal);
  add(s.cursorStyleReset);
  if (const char* cup = Capability("cup"); cup != nullptr && LINES > 0) add(tiparm(cup, LINES - 1, 0));
  add(Capability("rmcup"));
  if (bytes.size() > sizeof gCrashBytes) bytes.clear();
  gCrashLength.store(0);
  std::memcpy(gCrashBytes, bytes.data(), bytes.size());
  gCrashLength.store(bytes.size());
}

// The game's glyphs need UTF-8. A user who never chose a character set
// (the C locale) most likely has a UTF-8 terminal anyway.
void ChooseLocale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "ANSI_X3.4-1968") == 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void InstallHandlers(State& s) {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = gAltStack;
    ours.ss_size = sizeof gAltStack;
    s.altStackOurs = sigaltstack(&ours, nullptr) == 0;
  }
  struct sigaction caught{};
  caught.sa_handler = OnSignal;
  caught.sa_flags = SA_RESTART;
  sigemptyset(&caught.sa_mask);
  for (std::size_t i = 0; i < kCaughtCount; ++i) sigaction(kCaughtSignals[i], &caught, &s.oldCaught[i]);
  struct sigaction fatal{};
  fatal.sa_handler = OnFatal;
  fatal.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&fatal.sa_mask);
  for (std::size_t i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &fatal, &s.oldFatal[i]);
  s.handlersInstalled = true;
}

void RemoveHandlers(State& s) {
  if (!s.handlersInstalled) return;
  for (std::size_t i = 0; i < kCaughtCount; ++i) sigaction(kCaughtSignals[i], &s.oldCaught[i], nullptr);
  for (std::size_t i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &s.oldFatal[i], nullptr);
  s.handlersInstalled = false;
  if (s.altStackOurs) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    s.altStackOurs = false;
  }
}

void ClosePipe(State& s) {
  gWakeFd.store(-1);
  if (s.wakeRead >= 0) close(s.wakeRead);
  if (s.wakeWrite >= 0) close(s.wakeWrite);
  s.wakeRead = s.wakeWrite = -1;
}

// ---------------------------------------------------------------------------
// Drawing

void SendLook(State& s) {
  if (s.lookShown == s.look) return;
  switch (s.look) {
    case pc::CursorLook::Hidden:
      Send(s.cursorHide);
      break;
    case pc::CursorLook::Underline:
      Send(s.cursorNormal);
      if (s.cursorStyle != nullptr) Send(tiparm(s.cursorStyle, kBlinkingUnderline));
      break;
    case pc::CursorLook::Block:
      Send(s.cursorNormal);
      if (s.cursorStyle != nullptr) Send(tiparm(s.cursorStyle, kBlinkingBlock));
      else Send(s.cursorVisible);
      break;
  }
  s.lookShown = s.look;
}

void PutCell(State& s, int at) {
  const std::uint8_t code = s.wanted[at * 2];
  const std::uint8_t attribute = s.wanted[at * 2 + 1];
  const CellLook look = LookOf(attribute, s.palette);
  short pair = 0;
  if (s.palette != Palette::Mono) {
    const PairTable::Pair p = s.pairs.For(look.foreground, look.background);
    if (p.isNew)
      init_pair(static_cast<short>(p.number), static_cast<short>(look.foreground),
                static_cast<short>(look.background));
    pair = static_cast<short>(p.number);
  }
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  const wchar_t text[2] = {s.glyphs[code], L'\0'};
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  // Unlike adding a character, this neither moves nor wraps, so the
  // bottom-right cell is as easy as any.
  mvwadd_wchnstr(stdscr, at / pc::kColumns, at % pc::kColumns, &cell, 1);
}

void PlaceCursor(State& s) {
  wmove(stdscr, std::clamp(s.cursorRow, 0, pc::kRows - 1), std::clamp(s.cursorColumn, 0, pc::kColumns - 1));
  // The cursor takes its look before the frame goes out, so that whoever
  // sees the frame sees the cursor that goes with it.
  SendLook(s);
  wnoutrefresh(stdscr);
  doupdate();
}

void RedrawAll(State& s) {
  werase(stdscr);
  for (int at = 0; at < pc::kColumns * pc::kRows; ++at) PutCell(s, at);
  s.shown = s.wanted;
  s.shownValid = true;
  s.lookShown.reset();
  clearok(curscr, TRUE);
  PlaceCursor(s);
}

void RedrawChanges(State& s) {
  if (!s.shownValid) return RedrawAll(s);
  for (int at = 0; at < pc::kColumns * pc::kRows; ++at)
    if (s.wanted[at * 2] != s.shown[at * 2] || s.wanted[at * 2 + 1] != s.shown[at * 2 + 1]) PutCell(s, at);
  s.shown = s.wanted;
  PlaceCursor(s);
}

void ShowNotice(State& s, int columns, int rows) {
  const std::string notice = "Please make this terminal at least " + std::to_string(pc::kColumns) + " x " +
                             std::to_string(pc::kRows) + " (now " + std::to_string(columns) + "x" +
                             std::to_string(rows) + ").";
  werase(stdscr);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  mvwaddstr(stdscr, 0, 0, notice.c_str());
  s.shownValid = false;
  Send(s.cursorHide);
  s.lookShown.reset();
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

// Takes the terminal's size as it is now; the game's screen or the notice
// follows it.
void CheckSize(State& s, bool redraw) {
  int rows = LINES;
  int columns = COLS;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  const bool changed = rows != LINES || columns != COLS;
  if (changed) resize_term(rows, columns);
  const bool small = rows < pc::kRows || columns < pc::kColumns;
  if (small) {
    if (changed || redraw || !s.small) ShowNotice(s, columns, rows);
  } else if (changed || redraw || s.small) {
    RedrawAll(s);
  }
  s.small = small;
  PrepareCrashBytes(s);
}

// ---------------------------------------------------------------------------
// Giving the terminal back and taking it again

void GiveBack(State& s) {
  if (!gTaken.load()) return;
  Send(s.cursorNormal);
  Send(s.cursorStyleReset);
  endwin();
  gTaken.store(false);
}

void TakeBack(State& s) {
  reset_prog_mode();
  gTaken.store(true);
  s.shownValid = false;
  s.lookShown.reset();
  CheckSize(s, true);
}

void Suspend(State& s) {
  GiveBack(s);
  struct sigaction standard{};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction ours{};
  sigaction(SIGTSTP, &standard, &ours);
  // Stops here until the shell continues the game. Without job control
  // (an orphaned process group) the signal is discarded and play goes on.
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  gCaught.fetch_and(~Bit(SIGCONT));
  TakeBack(s);
}

void Release() {
  State* s = gState;
  if (s == nullptr) return;
  GiveBack(*s);
  if (s->screen != nullptr) delscreen(s->screen);
  RemoveHandlers(*s);
  ClosePipe(*s);
  gState = nullptr;
  delete s;
}

// ---------------------------------------------------------------------------
// Input

void Enqueue(State& s, const std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events) {
    switch (e.kind) {
      case KeyEvent::Key:
        if (s.queue.size() < kMostQueued) s.queue.push_back(Input{Input::Key, e.key, 0});
        break;
      case KeyEvent::Break:
        // The break overtakes typed-ahead keys, as it does on the PC.
        s.queue.push_front(Input{Input::Break, 0, 0});
        break;
      case KeyEvent::Suspend:
        Suspend(s);
        break;
    }
  }
}

void Quit(State& s, int sig) { s.queue.push_front(Input{Input::Quit, 0, 128 + sig}); }

void HangUp(State& s) {
  if (s.inputGone) return;
  s.inputGone = true;
  Quit(s, SIGHUP);
}

// Returns true when the game left the terminal and came back, after which
// whatever poll saw is stale.
bool TakeSignals(State& s) {
  const std::uint64_t caught = gCaught.exchange(0);
  if (caught == 0) return false;
  if ((caught & Bit(SIGINT)) != 0) s.queue.push_front(Input{Input::Break, 0, 0});
  if ((caught & Bit(SIGHUP)) != 0) Quit(s, SIGHUP);
  if ((caught & Bit(SIGTERM)) != 0) Quit(s, SIGTERM);
  bool away = false;
  if ((caught & Bit(SIGTSTP)) != 0) {
    Suspend(s);
    away = true;
  } else if ((caught & Bit(SIGCONT)) != 0) {
    // Stopped from outside and continued: the modes and the screen may be
    // anybody's.
    TakeBack(s);
    away = true;
  }
  if ((caught & Bit(SIGWINCH)) != 0 && !away) CheckSize(s, false);
  return away;
}

void ReadKeys(State& s) {
  char bytes[256];
  const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got > 0) {
    const auto now = Clock::now();
    if (s.decoder.Waiting() && now >= s.escapeDue) Enqueue(s, s.decoder.Expire());
    Enqueue(s, s.decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(got))));
    if (s.decoder.Waiting()) s.escapeDue = now + kEscapeWait;
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    HangUp(s);
  }
}

// One wait for the keyboard or a signal, until `until` at the latest.
void Pump(State& s, std::optional<Clock::time_point> until) {
  timespec timeout{};
  timespec* limit = nullptr;
  if (until) {
    const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    limit = &timeout;
  }
  pollfd fds[2] = {{s.wakeRead, POLLIN, 0}, {s.inputGone ? -1 : STDIN_FILENO, POLLIN, 0}};
  const int ready = ppoll(fds, 2, limit, nullptr);
  if (ready < 0 && errno != EINTR) {
    // Nothing left to wait on that would ever wake us.
    HangUp(s);
    return;
  }
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
    char drain[64];
    while (read(s.wakeRead, drain, sizeof drain) > 0) {
    }
  }
  if (TakeSignals(s) || ready <= 0) return;
  if ((fds[1].revents & POLLIN) != 0) ReadKeys(s);
  else if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) HangUp(s);
}

// The next input the game may have: while the notice is up only a break or
// a quit gets through, the keys stay queued.
std::optional<Input> NextQueued(State& s) {
  if (s.queue.empty()) return std::nullopt;
  auto at = s.queue.begin();
  if (s.small) {
    at = std::find_if(s.queue.begin(), s.queue.end(),
                      [](const Input& in) { return in.kind == Input::Break || in.kind == Input::Quit; });
    if (at == s.queue.end()) return std::nullopt;
  }
  const Input in = *at;
  s.queue.erase(at);
  return in;
}

}  // namespace

// ---------------------------------------------------------------------------

Terminal::Terminal() {
  if (gState != nullptr) throw std::runtime_error("the terminal is already in use");
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)
    throw std::runtime_error("standard input and output must be a terminal");

  auto owned = std::make_unique<State>();
  State& s = *owned;
  ChooseLocale();
  gHaveShellModes.store(tcgetattr(STDIN_FILENO, &gShellModes) == 0);

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe for signals");
  s.wakeRead = pipeEnds[0];
  s.wakeWrite = pipeEnds[1];
  gWakeFd.store(s.wakeWrite);
  // Before curses starts: it leaves alone the signals that already have a
  // handler.
  InstallHandlers(s);

  const char* term = std::getenv("TERM");
  const std::string termName = term != nullptr ? term : "";
  s.screen = newterm(nullptr, stdout, stdin);
  if (s.screen != nullptr) {
    set_term(s.screen);
    if (Capability("cup") == nullptr) {
      endwin();
      delscreen(s.screen);
      s.screen = nullptr;
      RemoveHandlers(s);
      ClosePipe(s);
      throw std::runtime_error("a terminal of type '" + termName + "' cannot place its cursor");
    }
  } else {
    RemoveHandlers(s);
    ClosePipe(s);
    if (termName.empty()) throw std::runtime_error("TERM is not set, so the terminal is unknown");
    throw std::runtime_error("cannot drive a terminal of type '" + termName + "'");
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // Curses would cut an update short on seeing a key waiting, leaving
  // half a frame on the screen.
  typeahead(-1);
  if (has_colors() == TRUE) start_color();
  s.palette = ChoosePalette(has_colors() == TRUE, COLORS, COLOR_PAIRS);
  if (s.palette != Palette::Mono) s.pairs = PairTable(std::min(COLOR_PAIRS - 1, 16 * 8));

  s.cursorStyle = Capability("Ss");
  s.cursorStyleReset = s.cursorStyle != nullptr ? Capability("Se") : nullptr;
  s.cursorHide = Capability("civis");
  s.cursorNormal = Capability("cnorm");
  s.cursorVisible = Capability("cvvis");

  // A glyph the locale cannot show in one cell would shift the rest of its
  // row.
  for (int code = 0; code < 256; ++code) {
    const auto glyph = static_cast<wchar_t>(GlyphOf(static_cast<std::uint8_t>(code)));
    s.glyphs[code] = wcwidth(glyph) == 1 ? glyph : L'?';
  }
  for (int at = 0; at < pc::kColumns * pc::kRows; ++at) {
    s.wanted[at * 2] = ' ';
    s.wanted[at * 2 + 1] = 0x07;
  }

  gTaken.store(true);
  gState = owned.release();
  static const bool registered = [] {
    std::atexit(Release);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(RestoreForCrash);
#endif
    return true;
  }();
  (void)registered;
  CheckSize(*gState, false);
}

Terminal::~Terminal() { Restore(); }

void Terminal::Restore() { Release(); }

void Terminal::Present(const pc::Frame& frame) {
  State* s = gState;
  if (s == nullptr || !gTaken.load()) return;
  s->wanted = *frame.cells;
  s->cursorColumn = frame.cursorColumn;
  s->cursorRow = frame.cursorRow;
  s->look = frame.cursor;
  // A terminal that shrank since the last wait must not get a frame that
  // runs off its edges.
  if ((gCaught.fetch_and(~Bit(SIGWINCH)) & Bit(SIGWINCH)) != 0) CheckSize(*s, false);
  // A screen too small shows the notice; the frame waits for room.
  if (!s->small) RedrawChanges(*s);
}

Input Terminal::WaitInput(std::optional<pc::Time> deadline) {
  State* s = gState;
  if (s == nullptr) return Input{Input::Quit, 0, 1};  // the terminal was given back
  bool polled = false;
  for (;;) {
    if (s->decoder.Waiting() && Clock::now() >= s->escapeDue) Enqueue(*s, s->decoder.Expire());
    if (std::optional<Input> in = NextQueued(*s)) return *in;
    // While the notice is up the game stands still, its deadlines too.
    std::optional<Clock::time_point> until;
    if (!s->small && deadline) {
      if (polled && Clock::now() >= *deadline) return Input{};
      until = *deadline;
    }
    if (s->decoder.Waiting()) until = until ? std::min(*until, s->escapeDue) : s->escapeDue;
    Pump(*s, until);
    polled = true;
  }
}

}  // namespace host
