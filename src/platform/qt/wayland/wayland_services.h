#pragma once
// Wayland services of the Linux platform (xdg-desktop-portal over D-Bus, and
// a desktop's own services where it has faster ones).
//  [x] CopyScreen     the first that serves of: KWin's screenshot service
//                     (KDE Plasma, raw pixels, no pointer), the Screenshot
//                     portal (not interactive; the primary display's part of
//                     its picture, 1:1 in device pixels; the file the request
//                     made is removed once read, wherever the desktop put it;
//                     the desktop's first-use question is waited for); chosen
//                     once, at start
//  [x] overlay        the picture in a sub-surface the compositor reads
//                     straight from the snapshot's memfd
//  [x] system hotkeys KDE's shortcut service on Plasma 5 (its portal binds
//                     nothing), else the GlobalShortcuts portal where the
//                     desktop offers it; a refused key is known at once
//  [~] no such portal the program runs without a hotkey; a desktop shortcut
//                     runs `kwpshot --capture`
//  [~] overlay on top full-screen window on the primary output; some
//                     compositors keep their panels above it
#include <QDBusConnection>
#include <memory>

#include "display_services.h"
#include "wayland/screen_copy.h"

namespace kwp::qt {

class WaylandServices : public DisplayServices {
public:
    WaylandServices(QDBusConnection bus, HotKeySource::Deliver deliver);

    const char* Name() const override { return "wayland"; }
    core::Bitmap CopyScreen(const QRect& device) override { return screen_->CopyScreen(device); }
    HotKeySource& HotKeys() override { return *hotKeys_; }
    std::unique_ptr<OverlayPainter> NewOverlayPainter(QWidget& overlay, QColor background) override;

private:
    std::unique_ptr<ScreenCopy> screen_;
    std::unique_ptr<HotKeySource> hotKeys_;
};

}  // namespace kwp::qt
