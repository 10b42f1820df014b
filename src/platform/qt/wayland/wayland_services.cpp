#include "wayland_services.h"

#include <cstdio>
#include <cstdlib>

#include "core/error.h"
#include "kde/kglobalaccel_shortcuts.h"
#include "kde/kwin_screen_copy.h"
#include "portal/portal_screen.h"
#include "portal/portal_shortcuts.h"
#include "wayland_display.h"
#include "wl_overlay_painter.h"

namespace kwp::qt {

namespace {

class PortalScreenCopy : public ScreenCopy {
public:
    const char* Name() const override { return "portal"; }
    core::Bitmap CopyScreen(const QRect& device) override { return portal_.CopyScreen(device.size()); }

private:
    PortalScreen portal_;
};

std::unique_ptr<ScreenCopy> ChooseScreenCopy(QDBusConnection bus) {
    ScreenCopyProbe kwin = ProbeKWinScreenCopy(bus);
    const bool verbose = std::getenv("KWPSHOT_DEBUG") != nullptr;
    if (kwin.copy) {
        if (verbose) std::fprintf(stderr, "kwpshot: screen copy: kwin\n");
        return std::move(kwin.copy);
    }
    if (verbose)
        std::fprintf(stderr, "kwpshot: screen copy kwin declined: %s\nkwpshot: screen copy: portal\n",
                     kwin.declined.c_str());
    return std::make_unique<PortalScreenCopy>();
}

std::unique_ptr<HotKeySource> ChooseHotKeys(QDBusConnection bus, HotKeySource::Deliver deliver) {
    const bool kde = KGlobalAccelShortcuts::Offered(bus);
    if (kde && KdeShortcutServiceServes(kde, PortalShortcuts::Offered(bus), std::getenv("KDE_SESSION_VERSION")))
        return std::make_unique<KGlobalAccelShortcuts>(bus, std::move(deliver));
    return std::make_unique<PortalShortcuts>(bus, std::move(deliver));
}

}  // namespace

WaylandServices::WaylandServices(QDBusConnection bus, HotKeySource::Deliver deliver)
    : screen_(ChooseScreenCopy(bus)), hotKeys_(ChooseHotKeys(bus, std::move(deliver))) {}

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
