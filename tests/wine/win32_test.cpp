// Checks of the Windows backend that need no user, run under Wine by the Wine
// suite: the flags the backend hands the system where Wine does not show
// their effect, the main window's answer to a change of monitor scale, and
// the overlay's hold on the keyboard.
//
//   win32_test    prints one line per failed check and a last line
//                 "win32_test: N failed"
//
// Exit code 0 when every check passed, 1 otherwise.
#include <cstdio>
#include <string>

#include "platform/win32/hotkey_window.h"
#include "platform/win32/win32_platform.h"

namespace {

using kwp::platform::win32::RegistrationModifiers;
using kwp::platform::win32::Win32Platform;

int failed = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failed;
    std::printf("FAIL %s\n", what.c_str());
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Windows delivers a held hotkey once per key repeat unless it is registered
// with MOD_NOREPEAT (Wine delivers the repeats either way).
void HotKeysDoNotRepeat() {
    for (UINT modifiers : {UINT{MOD_CONTROL}, UINT{MOD_ALT | MOD_SHIFT}, UINT{MOD_CONTROL | MOD_ALT | MOD_SHIFT},
                           UINT{0}}) {
        const UINT registered = RegistrationModifiers(modifiers);
        Check(registered == (modifiers | MOD_NOREPEAT),
              "hotkey modifiers " + std::to_string(modifiers) + " registered as " + std::to_string(registered));
    }
}

// Moved to a monitor of another scale, a per-monitor-v2 window takes the
// rectangle the system suggests (Wine sends no such message: it is sent here
// as Windows would).
void TakesTheSuggestedRectangleAtAScaleChange() {
    Win32Platform platform;
    const auto window = platform.NewWindow("dpi", 375, 298);
    window->Show();
    HWND handle = FindWindowW(L"KwpshotMainWindow", L"dpi");
    Check(handle != nullptr, "dpi: no main window");
    if (!handle) return;
    RECT before{};
    GetWindowRect(handle, &before);
    // What Windows suggests from 96 to 144 dots per inch: the whole window,
    // frame included, half as large again, near where it was.
    for (const RECT& suggested :
         {RECT{200, 150, 200 + (before.right - before.left) * 3 / 2, 150 + (before.bottom - before.top) * 3 / 2},
          RECT{40, 30, 40 + before.right - before.left, 30 + before.bottom - before.top}}) {
        const int dpi = suggested.right - suggested.left > before.right - before.left ? 144 : 96;
        SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT now{};
        GetWindowRect(handle, &now);
        Check(EqualRect(&now, &suggested), "dpi " + std::to_string(dpi) + ": the window is at " + Text(now) +
                                               ", the system suggested " + Text(suggested));
    }
}

// Runs the messages that come within `ms` milliseconds, or until `done`.
template <typename Done>
void RunMessagesFor(DWORD ms, Done done) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (!done() && GetTickCount64() < until) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

// The Capture button hides the main window, then the overlay shows: it is
// the foreground window, and a key typed then reaches it. (Wine has no
// foreground lock, so this shows the outcome, not the lock.)
void TheOverlayTakesTheKeyboard() {
    Win32Platform platform;
    const auto window = platform.NewWindow("keys", 375, 298);
    window->Show();
    int escapes = 0;
    kwp::platform::OverlayEvents events;
    events.onKeyDown = [&](uint8_t key) { escapes += key == VK_ESCAPE; };
    const auto overlay = platform.NewOverlay(std::move(events));
    RunMessagesFor(300, [] { return false; });
    window->Hide();
    RunMessagesFor(300, [] { return false; });  // the capture's delay
    overlay->ShowMaximized();
    HWND shown = FindWindowW(L"KwpshotOverlay", nullptr);
    Check(shown && GetForegroundWindow() == shown, "keys: the overlay is not the foreground window");
    Check(shown && GetFocus() == shown, "keys: the overlay has no keyboard focus");
    INPUT keys[2] = {};
    for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = VK_ESCAPE;
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    RunMessagesFor(2000, [&] { return escapes > 0; });
    Check(escapes == 1, "keys: Esc reached the overlay " + std::to_string(escapes) + " times");
    overlay->Hide();
}

}  // namespace

int wmain() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    struct Routine {
        const char* name;
        void (*run)();
    };
    for (const Routine& routine : {Routine{"HotKeysDoNotRepeat", HotKeysDoNotRepeat},
                                   Routine{"TakesTheSuggestedRectangleAtAScaleChange",
                                           TakesTheSuggestedRectangleAtAScaleChange},
                                   Routine{"TheOverlayTakesTheKeyboard", TheOverlayTakesTheKeyboard}}) {
        std::printf("%s\n", routine.name);
        try {
            routine.run();
        } catch (const std::exception& error) {
            Check(false, std::string("an error left a check: ") + error.what());
        }
    }
    std::printf("win32_test: %d failed\n", failed);
    return failed == 0 ? 0 : 1;
}
