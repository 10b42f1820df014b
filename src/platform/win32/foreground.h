#pragma once
// The foreground window, the one with the keyboard. Windows lets a program
// bring a window of its own there only while it is the foreground program or
// had the user's last input (the foreground lock); otherwise the window stays
// behind and its taskbar button flashes. A foreground window the program hides
// hands the foreground to another program, and the overlay (300 ms after the
// Capture button) or the save dialog (after the overlay hides) comes next.
#include "platform/win32/win32.h"

namespace kwp::platform::win32 {

// Before `window` is hidden: when it is the foreground window, this program
// keeps the right to bring its next window to the front, until the user's
// next input goes elsewhere (AllowSetForegroundWindow for itself).
void KeepForegroundRight(HWND window);

// Makes `window` the foreground window with the keyboard focus.
void TakeForeground(HWND window);

// Whether the foreground window belongs to this program.
bool ForegroundIsOurs();

}  // namespace kwp::platform::win32
