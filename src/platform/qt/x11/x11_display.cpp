/*
 * Tries a short-lived xcb connection to the named X display before Qt is given it.
 */
#include "x11_display.h"

#include <xcb/xcb.h>

namespace kwp::qt {

DisplayProbe ProbeXDisplay(const std::string& display) {
    const std::string unreachable = "cannot connect to the display DISPLAY=" + display;
    if (display.empty()) return {false, unreachable};
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    // With DISPLAY set, the first field is true either way; an empty message means the server
    // answered.
    return {true, answers ? std::string() : unreachable};
}

}  // namespace kwp::qt
