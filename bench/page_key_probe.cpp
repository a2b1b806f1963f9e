// SPDX-License-Identifier: GPL-2.0-or-later
// How long a key takes from the X server to a browser's pixels, as a player's
// keyboard would send it: the pointer goes to the middle of a rectangle of the
// screen, then COUNT times, after a pause of 25 to 55 ms (never in step with
// the browser's frames), the rectangle is read, the next key of the list is
// pressed and released through XTEST, and the rectangle is read again until
// it has changed. Each latency is printed in ms, a line each, or "unseen"
// when nothing changed within a second. bench/browser_key_bench.js runs it.
//   page-key-probe X Y W H COUNT KEYSYM...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string Pixels(::Display* display, int x, int y, int w, int h) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::string bytes(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: page-key-probe X Y W H COUNT KEYSYM...\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  const int count = std::atoi(argv[5]);
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "page-key-probe: no X display\n");
    return 1;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "page-key-probe: the X server has no XTEST\n");
    return 1;
  }
  std::vector<KeyCode> keys;
  for (int i = 6; i < argc; ++i) {
    const KeySym sym = XStringToKeysym(argv[i]);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
      std::fprintf(stderr, "page-key-probe: no key for %s\n", argv[i]);
      return 1;
    }
    keys.push_back(code);
  }
  XTestFakeMotionEvent(display, -1, x + w / 2, y + h / 2, CurrentTime);
  XSync(display, False);
  std::mt19937 random(1);
  std::uniform_int_distribution<int> pause(25000, 55000);
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    const std::string before = Pixels(display, x, y, w, h);
    const KeyCode key = keys[static_cast<std::size_t>(i) % keys.size()];
    const Clock::time_point sent = Clock::now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    bool seen = false;
    while (Clock::now() - sent < std::chrono::seconds(1)) {
      if (Pixels(display, x, y, w, h) != before) {
        seen = true;
        break;
      }
    }
    if (seen)
      std::printf("%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    else
      std::printf("unseen\n");
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
