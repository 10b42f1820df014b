#pragma once
// A Wayland session as the display choice sees it: a probe asked before Qt
// starts (Qt ends the process when the compositor it is given cannot be
// reached), and the services made once Qt runs.
#include <memory>
#include <string>

#include "display_probe.h"
#include "display_services.h"

namespace kwp::qt {

// Whether the compositor of `display` (WAYLAND_DISPLAY's value: a name in
// XDG_RUNTIME_DIR or an absolute path; a socket handed over in WAYLAND_SOCKET
// counts as answering) takes a connection.
DisplayProbe ProbeWaylandDisplay(const std::string& display);

// The Wayland services on the session bus; throws core::Error when the bus
// cannot be reached.
std::unique_ptr<DisplayServices> MakeWaylandServices(HotKeySource::Deliver deliver);

}  // namespace kwp::qt
