#include "platform/win32/foreground.h"

namespace kwp::platform::win32 {

bool ForegroundIsOurs() {
    HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &process);
    return foreground && process == GetCurrentProcessId();
}

void KeepForegroundRight(HWND window) {
    if (window && GetForegroundWindow() == window) AllowSetForegroundWindow(GetCurrentProcessId());
}

void TakeForeground(HWND window) {
    SetForegroundWindow(window);
    // Activated, it takes the focus itself; asked again in case the
    // activation came before the window was shown.
    if (GetForegroundWindow() == window) SetFocus(window);
}

}  // namespace kwp::platform::win32
