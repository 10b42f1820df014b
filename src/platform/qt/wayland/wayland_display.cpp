/*
 * Tells, before Qt starts, whether the Wayland display named by WAYLAND_DISPLAY takes a
 * connection, by connecting a Unix stream socket to its path; a socket already handed over in
 * WAYLAND_SOCKET counts as answering unchecked.
 */
#include "wayland_display.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>

#include "core/unique_fd.h"

namespace kwp::qt {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// `display` must not be empty: its first character picks an absolute path or a name under
// XDG_RUNTIME_DIR, as "wayland-0" with XDG_RUNTIME_DIR=/tmp/rt gives /tmp/rt/wayland-0.
bool CompositorAnswers(const std::string& display) {
    const std::string path = display[0] == '/' ? display : Env("XDG_RUNTIME_DIR") + "/" + display;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A relative path (XDG_RUNTIME_DIR unset) is refused, and so is one that leaves no byte in
    // sun_path for the zero the cleared address supplies.
    if (path[0] != '/' || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.Valid() && ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

DisplayProbe ProbeWaylandDisplay(const std::string& display) {
    if (!Env("WAYLAND_SOCKET").empty()) return {true, {}};
    const std::string unreachable = "cannot connect to the display WAYLAND_DISPLAY=" + display;
    if (display.empty()) return {false, unreachable};
    return {true, CompositorAnswers(display) ? std::string() : unreachable};
}

}  // namespace kwp::qt
