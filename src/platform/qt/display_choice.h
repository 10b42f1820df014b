#pragma once
// The display the program runs on, chosen once, before Qt's application
// object exists (Qt ends the process, with a core dump, when the display it
// is given cannot be reached): one ordered list of candidates, each with a
// probe that says why it declined. The same choice later makes the display
// services and keys the single-instance guard.
#include <memory>
#include <string>

#include "display_services.h"

namespace kwp::qt {

enum class DisplayKind { Wayland, X11 };

struct DisplayChoice {
    DisplayKind kind = DisplayKind::X11;
    std::string qtPlatform;  // the Qt platform plugin to start; empty with `problem`
    std::string problem;     // why there is no display to run on: each candidate's reason
};

// QT_QPA_PLATFORM names the plugin when set (only "xcb" and "wayland" are
// probed); else a Wayland display that answers comes first, also where
// XWayland offers DISPLAY beside it, then an X display that answers.
// `problem` then lists why each display the session names was declined.
DisplayChoice ChooseDisplay();

// The services of the chosen kind, on the application Qt started for it.
std::unique_ptr<DisplayServices> MakeDisplayServices(DisplayKind kind, HotKeySource::Deliver deliver);

// What the single-instance guard is per: the session's display. A Wayland
// session is keyed on its Wayland display whatever the program runs on in
// it, so every copy in the session meets the same guard; else the X display.
std::string GuardKey();

// "wayland-<name>" for WAYLAND_DISPLAY's name, or its socket's path with "/"
// made harmless: one key per Wayland session, never an X display's.
std::string WaylandGuardKey(const std::string& waylandDisplay);

}  // namespace kwp::qt
