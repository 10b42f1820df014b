#include "wayland_services.h"

#include "core/error.h"
#include "wayland_display.h"
#include "wl_overlay_painter.h"

namespace kwp::qt {

WaylandServices::WaylandServices(QDBusConnection bus, HotKeySource::Deliver deliver)
    : hotKeys_(std::make_unique<PortalShortcuts>(bus, std::move(deliver))) {}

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
