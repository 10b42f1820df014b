#pragma once
// The X11 display as the display choice sees it: a probe asked before Qt
// starts (Qt ends the process when the display it is given cannot be
// reached), and the services made once Qt runs on it. No xcb type here.
#include <memory>
#include <string>

#include "display_probe.h"
#include "display_services.h"

namespace kwp::qt {

// Whether the X display `display` (DISPLAY's value) takes a connection.
DisplayProbe ProbeXDisplay(const std::string& display);

// The X11 services on Qt's X connection; throws core::Error when Qt runs on
// another platform.
std::unique_ptr<DisplayServices> MakeX11Services(HotKeySource::Deliver deliver);

}  // namespace kwp::qt
