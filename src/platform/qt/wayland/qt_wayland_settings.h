#pragma once
// Settings of Qt's Wayland platform that the program makes before Qt starts,
// where the user made none.
//
// Qt 6.4 decides at its first window, whatever the window, whether windows
// may have frames of its own drawing, and asks its EGL client buffer
// integration (QWaylandDisplay::supportsWindowDecoration, unless
// QT_WAYLAND_DISABLE_WINDOWDECORATION is set): that loads the OpenGL driver (Mesa's, with LLVM: some 50 MiB
// resident) into a program whose windows are all drawn in its own memory.
// Where the compositor draws the frames of windows that leave it the choice,
// as Qt's do, Qt draws none anyway; there the program turns Qt's own frames
// off (QT_WAYLAND_DISABLE_WINDOWDECORATION=1) and Qt never asks. Where the
// client must draw them (GNOME's compositor), Qt keeps its frames and loads
// the driver for them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frame_probe.h"

namespace kwp::qt {

struct EnvironmentSetting {
    std::string name;
    std::string value;

    bool operator==(const EnvironmentSetting&) const = default;
};

using ReadVariable = std::function<const char*(const char*)>;  // null when unset

// The setting for Qt's platform plugin `platform` (the -platform value: a
// list split by ';', each "name:arguments"). Only for Qt's plain Wayland
// plugin first in the list, and only when the user set none of the
// variables that choose Qt's frames, its buffer integration or another shell
// than xdg-shell (the probe asks through xdg-shell); `ask` is called only
// then, and the setting comes only when the compositor draws the frames.
std::optional<EnvironmentSetting> QtFramesSetting(std::string_view platform, const ReadVariable& read,
                                                  const std::function<FrameDrawer()>& ask);

// The same for this process: asks the compositor (bounded) where needed and
// puts the setting in the environment, where Qt reads it. With
// KWPSHOT_DEBUG set, the compositor's answer is written to stderr.
void MakeQtWaylandSettings(std::string_view platform);

}  // namespace kwp::qt
