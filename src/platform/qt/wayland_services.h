#pragma once
// Wayland services of the Linux platform: the compositor's own screen copy
// where it offers one, else xdg-desktop-portal over D-Bus.
//  [x] CopyScreen     chosen once at start, the first that can serve:
//                     1. wlroots screen copy (zwlr_screencopy_manager_v1):
//                        the primary output straight into the overlay's
//                        shared-memory bitmap, without the pointer
//                     2. (KWin's ScreenShot2, where KWin admits the program)
//                     3. Screenshot portal, not interactive; the primary
//                        display's part of its picture, 1:1 in device
//                        pixels; a scratch file it wrote is removed once read
//                     KWPSHOT_SCREEN_COPY=wlroots|portal takes that one
//                     alone; KWPSHOT_DEBUG=1 says on stderr which was taken
//                     and why the others declined
//  [~] the pointer    left out by the direct copy; a compositor that draws
//                     it into its frames (a software cursor) and the portal
//                     on some desktops show it in the picture
//  [ ] ext_image_copy_capture_manager_v1   the newer compositors' screen
//                     copy: not spoken (the portal serves them)
//  [x] system hotkeys GlobalShortcuts portal where the desktop offers it; a
//                     refused key is known when the bind answers
//  [~] no such portal the program runs without a hotkey; a desktop shortcut
//                     runs `kwpshot --capture`
//  [~] overlay on top full-screen window on the primary output; some
//                     compositors keep their panels above it
//  [x] guard key      the Wayland display's name
#include <QDBusConnection>
#include <memory>

#include "display_services.h"
#include "portal_shortcuts.h"
#include "wayland/screen_copy.h"

namespace kwp::qt {

class WaylandServices : public DisplayServices {
public:
    WaylandServices(QDBusConnection bus, HotKeySource::Deliver deliver);

    const char* Name() const override { return "wayland"; }
    core::Bitmap CopyScreen(const QRect& device) override { return screen_->CopyScreen(device); }
    HotKeySource& HotKeys() override { return *hotKeys_; }
    std::string GuardKey() const override;

private:
    std::unique_ptr<ScreenCopy> screen_;
    std::unique_ptr<PortalShortcuts> hotKeys_;
};

// The screen copies of a Wayland desktop in the order they are tried.
std::unique_ptr<ScreenCopy> ChooseWaylandScreenCopy(QDBusConnection bus);

// "wayland-<name>" for WAYLAND_DISPLAY's name, or its socket's path with "/"
// made harmless: one key per Wayland session, never an X display's.
std::string WaylandGuardKey(const std::string& waylandDisplay);

}  // namespace kwp::qt
