// SPDX-License-Identifier: GPL-2.0-or-later
// The PC text console, keyboard and speaker as the game sees them: 80x25
// cells of video memory, a clip window, a cursor, a colour attribute, the
// keyboard buffer with its pending scan code, the break flag, and the speaker.
// Pure logic: it reaches the world only through a Device.
#pragma once

#include <cstdint>
#include <string>

#include "console/device.h"

namespace pc {

// Scan lines 6 to 7 of the colour adapter's eight: its normal underline, the
// cursor type the console starts with.
constexpr std::uint16_t kNormalCursorType = 0x0607;

// Ends the program: thrown by the console, caught by main (or a test). What
// the console wrote last (the caret-C, the run-time error line) travels with
// it, so the host can leave it on the restored terminal.
struct ProgramExit {
  int code;
  std::string farewell;
  bool runtimeError = false;  // thrown by FatalError
};

// Binds the console to a device and resets it to the state of a freshly
// booted colour text screen: mode 3, blank light grey on black, cursor home,
// normal cursor, empty keyboard buffer.
void ConsoleStart(Device& device);

// Ends the program with a run-time error (console/errors.h): the line goes
// on the screen and the code becomes the exit status.
[[noreturn]] void FatalError(int code, const std::string& where);

// The screen as the console holds it now, shown to the device yet or not:
// for a host that keeps the last screen in view after the end.
Frame CurrentFrame();

}  // namespace pc

// The console's operations, under the names the game calls them by.
extern std::uint8_t TextAttribute;

void MoveCursor(int column, int row);
void SetTextColour(int colour);
void SetTextBackground(int colour);
void ClearWindow();
void SetWindow(int x1, int y1, int x2, int y2);
int CursorColumn();
int CursorRow();
void WriteText(const std::string& text);
void WriteNumber(long value, int width);
void WriteLineEnd();
void ReadLine(std::string& text, int max);
bool KeyWaiting();
std::uint8_t ReadKeyChar();
void ToneOn(int hz);
void ToneOff();
void PauseMs(int ms);
// The system clock's time of day, to the hundredth of a second.
pc::TimeOfDay GetTime();

// Blocks until KeyWaiting would be true, consuming nothing: what a loop on
// KeyWaiting does, without spinning the CPU.
void AwaitKey();

// The BIOS services and data the game reaches past the console.
void BiosSetCursorType(std::uint16_t startEnd);  // video service, function 1
std::uint16_t BiosCursorType();
std::uint16_t BiosReadKey();  // keyboard service, function 0
bool IsMonochrome();
int ScreenColumns();
void GetScreenImage(pc::ScreenImage& image);
void PutScreenImage(const pc::ScreenImage& image);
