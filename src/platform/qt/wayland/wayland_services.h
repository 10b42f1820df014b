#pragma once
// Wayland services of the Linux platform: the compositor's own screen copy
// where it offers one, KDE's own services on KDE Plasma, else
// xdg-desktop-portal over D-Bus.
//  [x] CopyScreen     chosen once at start, the first that can serve:
//                     1. wlroots screen copy (zwlr_screencopy_manager_v1):
//                        the primary output straight into the overlay's
//                        shared-memory bitmap, without the pointer
//                     2. KWin's screenshot service (ScreenShot2), where KWin
//                        admits the program: raw pixels from a pipe into the
//                        shared-memory bitmap, without the pointer
//                     3. Screenshot portal, not interactive; the primary
//                        display's part of its picture, 1:1 in device
//                        pixels; the file the request made is removed once
//                        read, wherever the desktop put it; the desktop's
//                        first-use question is waited for
//                     KWPSHOT_SCREEN_COPY=wlroots|kwin|portal takes that one
//                     alone; KWPSHOT_DEBUG=1 says on stderr which was taken
//                     and why the others declined
//  [~] the pointer    left out by the direct copies; a compositor that draws
//                     it into its frames (a software cursor, as headless
//                     sway) and the portal on some desktops show it
//  [ ] ext_image_copy_capture_manager_v1   the newer compositors' screen
//                     copy: not spoken (the portal serves them)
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
#include "screen_copy.h"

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

// The screen copies of a Wayland desktop, probed in order (see the list
// above); KWPSHOT_SCREEN_COPY and KWPSHOT_DEBUG as said there.
std::unique_ptr<ScreenCopy> ChooseWaylandScreenCopy(QDBusConnection bus);

}  // namespace kwp::qt
