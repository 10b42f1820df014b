#pragma once
// Wayland services of the Linux platform (xdg-desktop-portal over D-Bus).
//  [x] CopyScreen     Screenshot portal, not interactive; the primary
//                     display's part of its picture, 1:1 in device pixels; the
//                     file the request made is removed once read, wherever
//                     the desktop put it; the desktop's first-use question
//                     is waited for
//  [x] overlay        the picture in a sub-surface the compositor reads
//                     straight from the snapshot's memfd
//  [x] system hotkeys GlobalShortcuts portal where the desktop offers it; a
//                     refused key is known when the bind answers
//  [~] no such portal the program runs without a hotkey; a desktop shortcut
//                     runs `kwpshot --capture`
//  [~] overlay on top full-screen window on the primary output; some
//                     compositors keep their panels above it
#include <QDBusConnection>
#include <memory>

#include "display_services.h"
#include "portal/portal_screen.h"
#include "portal/portal_shortcuts.h"

namespace kwp::qt {

class WaylandServices : public DisplayServices {
public:
    WaylandServices(QDBusConnection bus, HotKeySource::Deliver deliver);

    const char* Name() const override { return "wayland"; }
    core::Bitmap CopyScreen(const QRect& device) override { return screen_.CopyScreen(device.size()); }
    HotKeySource& HotKeys() override { return *hotKeys_; }
    std::unique_ptr<OverlayPainter> NewOverlayPainter(QWidget& overlay, QColor background) override;

private:
    PortalScreen screen_;
    std::unique_ptr<PortalShortcuts> hotKeys_;
};

}  // namespace kwp::qt
