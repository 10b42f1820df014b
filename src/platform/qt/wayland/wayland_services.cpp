/*
 * Builds the Wayland DisplayServices on the session bus. MakeWaylandServices checks the bus before
 * the constructor probes anything. Construction picks the screen copy once, from the wlroots, KWin
 * and portal candidates, and then picks the hotkey source: KDE's shortcut service or the
 * GlobalShortcuts portal. Each overlay window then gets a painter that shows the picture in a
 * sub-surface.
 */
#include "wayland_services.h"

#include <cstdlib>
#include <iostream>

#include "core/error.h"
#include "kde/kglobalaccel_shortcuts.h"
#include "kde/kwin_screen_copy.h"
#include "portal/portal_screen.h"
#include "portal/portal_shortcuts.h"
#include "screen_copy_choice.h"
#include "wayland_display.h"
#include "wl_overlay_painter.h"
#include "wlr_screen_copy.h"

namespace kwp::qt {

namespace {

// The Screenshot portal as a screen copy: it serves wherever a portal back
// end does, so its probe always accepts (a missing back end is an error at
// the copy, in the portal's own words).
class PortalScreenCopy : public ScreenCopy {
public:
    const char* Name() const override { return "portal"; }
    core::Bitmap CopyScreen(const QRect& device) override { return screen_.CopyScreen(device.size()); }

private:
    PortalScreen screen_;
};

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// KDE's service is taken only when it is offered and KdeShortcutServiceServes agrees, given
// whether the portal is offered and KDE_SESSION_VERSION; every other case gets the portal source,
// even when no portal is offered.
std::unique_ptr<HotKeySource> ChooseHotKeys(QDBusConnection bus, HotKeySource::Deliver deliver) {
    const bool kde = KGlobalAccelShortcuts::Offered(bus);
    if (kde && KdeShortcutServiceServes(kde, PortalShortcuts::Offered(bus), std::getenv("KDE_SESSION_VERSION")))
        return std::make_unique<KGlobalAccelShortcuts>(bus, std::move(deliver));
    return std::make_unique<PortalShortcuts>(bus, std::move(deliver));
}

}  // namespace

std::unique_ptr<ScreenCopy> ChooseWaylandScreenCopy(QDBusConnection bus) {
    // The kwin probe captures `bus` by reference, which holds because `candidates` ends with this
    // call.
    const std::vector<ScreenCopyCandidate> candidates{
        {"wlroots", [] { return ProbeWlrScreenCopy(); }},
        {"kwin", [&] { return ProbeKWinScreenCopy(bus); }},
        {"portal", [] { return ScreenCopyProbe{std::make_unique<PortalScreenCopy>(), {}}; }},
    };
    std::unique_ptr<ScreenCopy> copy =
        ChooseScreenCopy(candidates, Env("KWPSHOT_SCREEN_COPY"), !Env("KWPSHOT_DEBUG").empty(), std::cerr);
    // When ChooseScreenCopy yields nothing the portal is used anyway, so `screen_` is never null.
    return copy ? std::move(copy) : std::make_unique<PortalScreenCopy>();
}

WaylandServices::WaylandServices(QDBusConnection bus, HotKeySource::Deliver deliver)
    : screen_(ChooseWaylandScreenCopy(bus)), hotKeys_(ChooseHotKeys(bus, std::move(deliver))) {}

// The background colour is not used: the picture is shown by the sub-surface and Qt paints only
// around it.
std::unique_ptr<OverlayPainter> WaylandServices::NewOverlayPainter(QWidget& overlay, QColor) {
    return std::make_unique<WlOverlayPainter>(overlay);
}

std::unique_ptr<DisplayServices> MakeWaylandServices(HotKeySource::Deliver deliver) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw core::Error("The desktop portals cannot be reached: no session bus");
    return std::make_unique<WaylandServices>(bus, std::move(deliver));
}

}  // namespace kwp::qt
