// The setting the program makes for Qt's Wayland platform before Qt starts:
// Qt's own window frames off only where the compositor draws them, and only
// when the user chose nothing about them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "wayland/qt_wayland_settings.h"

namespace kwp::qt {
namespace {

// QtFramesSetting takes the platform text, a getenv-like lookup and a question to the compositor.
// It returns the variable to set, or nothing.
TEST(QtWaylandSettingsTest, FramesOffOnlyWhereTheCompositorDrawsThemAndTheUserChoseNothing) {
    struct Case {
        const char* platform;
        std::map<std::string, std::string> environment;
        FrameDrawer answer;
        bool asked;
        bool framesOff;
    };
    // The cases show the compositor is asked only when "wayland" is the first ';' entry (options
    // after ':' allowed) and no variable records a user choice. Any value of
    // QT_WAYLAND_DISABLE_WINDOWDECORATION, even "0" or empty, counts as a choice, as do
    // QT_WAYLAND_DECORATION, a buffer integration, and a shell integration other than xdg-shell.
    // WAYLAND_DISPLAY does not count.
    const Case cases[] = {
        {"wayland", {}, FrameDrawer::Compositor, true, true},
        {"wayland", {}, FrameDrawer::Client, true, false},  // GNOME: Qt draws them
        {"wayland", {}, FrameDrawer::Unknown, true, false},
        {"wayland;xcb", {}, FrameDrawer::Compositor, true, true},
        {"wayland:option", {}, FrameDrawer::Compositor, true, true},
        {"wayland-egl", {}, FrameDrawer::Compositor, false, false},  // EGL chosen by name
        {"xcb;wayland", {}, FrameDrawer::Compositor, false, false},
        {"xcb", {}, FrameDrawer::Compositor, false, false},
        {"wayland", {{"QT_WAYLAND_DISABLE_WINDOWDECORATION", "0"}}, FrameDrawer::Compositor, false, false},
        {"wayland", {{"QT_WAYLAND_DISABLE_WINDOWDECORATION", ""}}, FrameDrawer::Compositor, false, false},
        {"wayland", {{"QT_WAYLAND_DECORATION", "bradient"}}, FrameDrawer::Compositor, false, false},
        {"wayland", {{"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "wayland-egl"}}, FrameDrawer::Compositor, false, false},
        {"wayland", {{"QT_WAYLAND_SHELL_INTEGRATION", "xdg-shell"}}, FrameDrawer::Compositor, true, true},
        {"wayland", {{"QT_WAYLAND_SHELL_INTEGRATION", "wl-shell"}}, FrameDrawer::Compositor, false, false},
        {"wayland", {{"WAYLAND_DISPLAY", "wayland-1"}}, FrameDrawer::Compositor, true, true},  // not a choice
    };
    for (const Case& c : cases) {
        // The trace names the platform and the first variable set, so a failing case can be told
        // apart.
        SCOPED_TRACE(std::string(c.platform) + (c.environment.empty() ? "" : " " + c.environment.begin()->first));
        bool asked = false;
        const auto setting = QtFramesSetting(
            c.platform,
            [&](const char* name) {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? nullptr : found->second.c_str();
            },
            [&] {
                asked = true;
                return c.answer;
            });
        EXPECT_EQ(asked, c.asked);
        if (c.framesOff)
            EXPECT_EQ(setting, (EnvironmentSetting{"QT_WAYLAND_DISABLE_WINDOWDECORATION", "1"}));
        else
            EXPECT_FALSE(setting.has_value());
    }
}

}  // namespace
}  // namespace kwp::qt
