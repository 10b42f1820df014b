#pragma once
// Who draws a window's frame (title bar, borders) on this Wayland desktop:
// asked of the compositor before Qt starts, on a connection of the
// program's own, with a window that is never shown.
#include <chrono>

namespace kwp::qt {

enum class FrameDrawer {
    Compositor,  // the compositor frames a window that leaves it the choice
    Client,      // the window draws its own (no server-side frames offered)
    Unknown,     // no answer: no connection to spare, a failure, no time
};

// What the compositor of $WAYLAND_DISPLAY does for a window that leaves
// the choice to it, as Qt's windows do: an xdg toplevel whose decoration
// object asks for no mode. Unknown where WAYLAND_SOCKET hands over a
// connection (it serves one connect only: Qt's) and when no answer comes
// within `patience`.
FrameDrawer AskWhoDrawsFrames(std::chrono::milliseconds patience);

}  // namespace kwp::qt
