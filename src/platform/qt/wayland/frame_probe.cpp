/*
 * Asks the Wayland compositor, on a connection separate from Qt's, whether it draws frames for a
 * toplevel that leaves the choice to it. A roundtrip collects the compositor, xdg_wm_base and
 * decoration manager globals. Then a toplevel with a decoration object that requests no mode is
 * committed without a buffer, and events are dispatched until the xdg surface's configure ends the
 * first sequence. The decoration mode seen by then decides the answer. One deadline bounds every
 * wait, and Probe's destructor tears everything down whichever step returns.
 */
#include "frame_probe.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "wl_connection.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace kwp::qt {

namespace {

// What the probe holds. Members go in reverse order: the window's objects
// before the globals, the globals before the connection they live on.
struct Probe {
    // Declared first so that it is destroyed last, after every proxy created on it.
    std::unique_ptr<WlConnection> connection;
    WlOwned<wl_registry, wl_registry_destroy> registry;
    WlOwned<wl_compositor, wl_compositor_destroy> compositor;
    WlOwned<xdg_wm_base, xdg_wm_base_destroy> shell;
    WlOwned<zxdg_decoration_manager_v1, zxdg_decoration_manager_v1_destroy> decorations;
    WlOwned<wl_surface, wl_surface_destroy> surface;
    WlOwned<xdg_surface, xdg_surface_destroy> shellSurface;
    WlOwned<xdg_toplevel, xdg_toplevel_destroy> toplevel;
    WlOwned<zxdg_toplevel_decoration_v1, zxdg_toplevel_decoration_v1_destroy> decoration;
    std::optional<uint32_t> mode;  // the decoration's last configured mode
    bool configured = false;       // the window's first configure sequence is complete
};

// Binds version 1 of each of the three interfaces the probe uses and ignores all others; a
// repeated announcement replaces the earlier proxy through reset.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* probe = static_cast<Probe*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        probe->compositor.reset(
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1)));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        probe->shell.reset(static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1)));
    else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0)
        probe->decorations.reset(static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1)));
}
void GlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

// The shell pings to check the client is alive; the pong keeps the compositor from treating the
// probe as unresponsive.
void Ping(void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShellListener = {Ping};

// The decoration's configure comes within the window's configure sequence,
// which the xdg surface's configure ends.
void DecorationMode(void* data, zxdg_toplevel_decoration_v1*, uint32_t mode) { static_cast<Probe*>(data)->mode = mode; }
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {DecorationMode};
void SurfaceConfigured(void* data, xdg_surface*, uint32_t) { static_cast<Probe*>(data)->configured = true; }
const xdg_surface_listener kSurfaceListener = {SurfaceConfigured};

}  // namespace

FrameDrawer AskWhoDrawsFrames(std::chrono::milliseconds patience) {
    if (std::getenv("WAYLAND_SOCKET")) return FrameDrawer::Unknown;
    const WlConnection::Deadline deadline = std::chrono::steady_clock::now() + patience;
    Probe probe;
    std::string why;
    probe.connection = WlConnection::Open(why);
    if (!probe.connection) return FrameDrawer::Unknown;
    probe.registry.reset(wl_display_get_registry(probe.connection->Display()));
    wl_registry_add_listener(probe.registry.get(), &kRegistryListener, &probe);
    // One roundtrip is enough for the registry to announce every global present at connect time.
    if (probe.connection->RoundTrip(deadline) != WlConnection::Wait::Done) return FrameDrawer::Unknown;
    // Without the decoration manager the compositor draws no frames.
    if (!probe.decorations) return FrameDrawer::Client;
    // A decoration manager without a compositor or shell leaves no way to make the test window, so
    // no answer can be had.
    if (!probe.compositor || !probe.shell) return FrameDrawer::Unknown;

    // A window that asks for no mode, committed with no picture: the
    // compositor answers with its configure and never shows it.
    xdg_wm_base_add_listener(probe.shell.get(), &kShellListener, &probe);
    probe.surface.reset(wl_compositor_create_surface(probe.compositor.get()));
    probe.shellSurface.reset(xdg_wm_base_get_xdg_surface(probe.shell.get(), probe.surface.get()));
    xdg_surface_add_listener(probe.shellSurface.get(), &kSurfaceListener, &probe);
    probe.toplevel.reset(xdg_surface_get_toplevel(probe.shellSurface.get()));
    probe.decoration.reset(
        zxdg_decoration_manager_v1_get_toplevel_decoration(probe.decorations.get(), probe.toplevel.get()));
    zxdg_toplevel_decoration_v1_add_listener(probe.decoration.get(), &kDecorationListener, &probe);
    // An initial commit with no buffer attached is what asks the compositor for the first
    // configure sequence.
    wl_surface_commit(probe.surface.get());
    // A sequence that ends without a decoration mode event leaves mode empty, which counts as no
    // answer.
    if (probe.connection->DispatchUntil([&] { return probe.configured; }, deadline) != WlConnection::Wait::Done ||
        !probe.mode)
        return FrameDrawer::Unknown;
    // Any mode other than server-side, such as client-side, means the window draws its own frame.
    return *probe.mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE ? FrameDrawer::Compositor
                                                                       : FrameDrawer::Client;
}

}  // namespace kwp::qt
