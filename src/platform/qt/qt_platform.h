/*
 * Implements the program's platform interface by forwarding each call to a Qt or POSIX helper that
 * it owns. The display services are made in the constructor; hotkey events they report reach the
 * handler from SetHotKeyHandler through RunHandler, and are dropped while no handler is set. Every
 * window and overlay it makes is recorded for BringApplicationToFront. The first window made is
 * the main one.
 */
#pragma once
// The Linux desktop platform: Qt 6 Widgets for windows, dialogs, tray and
// clipboard (on X11 or Wayland alike); the screen copy and the system-wide
// hotkeys from the display services chosen at start (xcb on X11, desktop
// portals on Wayland); files, settings and the single-instance guard on POSIX.
#include <QApplication>
#include <memory>
#include <vector>

#include "atom_table.h"
#include "display_choice.h"
#include "display_services.h"
#include "platform/platform.h"
#include "posix/command_socket.h"
#include "posix/profile_store.h"
#include "qt_dialogs.h"

namespace kwp::qt {

class QtPlatform : public platform::Platform {
public:
    // `display`: the kind of display Qt was started on (display_choice.h);
    // `startCommand`: what this start was asked for (kwpshot --capture).
    QtPlatform(QApplication& app, DisplayKind display, std::optional<platform::Command> startCommand = {});
    ~QtPlatform() override;
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    // The flock-based lock is handed to the command channel's Guard before the caller gets it.
    std::unique_ptr<platform::SessionLock> CreateSessionLock(const std::string& name) override;
    void SetApplicationTitle(const std::string& title) override;
    std::string ApplicationTitle() const override { return title_; }
    void ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void RunMessageLoop() override;
    // Walks the recorded windows newest first and raises and activates only the first visible one;
    // does nothing if none is shown.
    void BringApplicationToFront() override;
    void OpenWithShell(const std::string& address) override;
    core::Date Today() const override;
    void SetCommandHandler(std::function<void(platform::Command, platform::CommandFrom)> handler) override {
        commands_.SetHandler(std::move(handler));
    }
    bool HandCommandToRunningCopy() override { return commands_.HandOver(); }

    // The first call makes the main window, whose close is what ends the program, since quitting
    // on the last closed window is turned off.
    std::unique_ptr<platform::Window> NewWindow(const std::string& caption, int clientWidth,
                                                int clientHeight) override;
    std::unique_ptr<platform::OverlayWindow> NewOverlay(platform::OverlayEvents events) override;
    std::unique_ptr<platform::Timer> NewTimer(int intervalMs, platform::Handler onTimer) override;
    std::unique_ptr<platform::TrayIcon> NewTrayIcon(const std::string& hint, platform::Resource icon,
                                                    std::vector<platform::MenuItem> menu,
                                                    platform::Handler onClick) override;

    uint16_t AddGlobalAtom(const std::string& name) override { return atoms_.Add(name); }
    void DeleteGlobalAtom(uint16_t atom) override { atoms_.Delete(atom); }
    bool RegisterSystemHotKey(int id, uint32_t systemModifiers, uint8_t virtualKey) override;
    void UnregisterSystemHotKey(int id) override;
    void SetHotKeyHandler(std::function<void(uint32_t wParam, uint32_t lParam)> handler) override;

    // In device pixels: the primary screen's logical size times its scale factor, rounded; throws
    // core::Error when Qt has no primary screen.
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    // The rectangle starts at the primary screen's device-pixel origin and takes the caller's
    // width and height as given.
    core::Bitmap CopyScreen(int width, int height) override;

    void SetClipboardBitmap(const core::Bitmap& bitmap) override;
    std::optional<std::string> RunSaveDialog(const platform::SaveDialogOptions& options) override;

    std::unique_ptr<core::FileSource> OpenFileSource(const std::string& path) override;
    void ReplaceFileContents(const std::string& path, core::Durability durability,
                             const std::function<void(core::FileSink&)>& fill) override;

    std::string ProfileRead(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& fallback) override;
    bool ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) override;

private:
    void ActivateSkin();

    QApplication& app_;
    std::string title_;
    AtomTable atoms_;
    ProfileStore profiles_;
    std::function<void(uint32_t, uint32_t)> hotKeyHandler_;
    // Made in the constructor body for the display kind Qt was started on.
    std::unique_ptr<DisplayServices> services_;
    SaveDialog saveDialog_;
    bool haveMainWindow_ = false;
    // Not owned: the returned windows own their widgets.
    std::vector<QWidget*> topLevels_;  // the program's windows, for BringApplicationToFront
    // Declared last, so it is built after every other member and destroyed before them.
    CommandChannel commands_;
};

}  // namespace kwp::qt
