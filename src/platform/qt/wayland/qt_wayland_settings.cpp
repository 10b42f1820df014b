#include "qt_wayland_settings.h"

#include <cstdio>
#include <cstdlib>

namespace kwp::qt {

namespace {

// A compositor answers in a millisecond; one that takes longer costs the
// program only the driver's memory, never its windows' frames.
constexpr std::chrono::milliseconds kFrameQuestionWait{1000};

// The variables with which a user chooses what this setting would.
const char* const kUserChoices[] = {
    "QT_WAYLAND_DISABLE_WINDOWDECORATION",  // Qt's frames on or off
    "QT_WAYLAND_DECORATION",                // which frames Qt draws
    "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION",  // how windows reach the compositor (EGL or another)
};

bool PlainWaylandPlugin(std::string_view platform) {
    const std::string_view first = platform.substr(0, platform.find(';'));
    return first.substr(0, first.find(':')) == "wayland";
}

}  // namespace

std::optional<EnvironmentSetting> QtFramesSetting(std::string_view platform, const ReadVariable& read,
                                                  const std::function<FrameDrawer()>& ask) {
    if (!PlainWaylandPlugin(platform)) return std::nullopt;
    for (const char* name : kUserChoices)
        if (read(name)) return std::nullopt;
    if (const char* shell = read("QT_WAYLAND_SHELL_INTEGRATION"); shell && std::string_view(shell) != "xdg-shell")
        return std::nullopt;
    if (ask() != FrameDrawer::Compositor) return std::nullopt;
    return EnvironmentSetting{"QT_WAYLAND_DISABLE_WINDOWDECORATION", "1"};
}

void MakeQtWaylandSettings(std::string_view platform) {
    std::optional<FrameDrawer> answer;
    const auto setting = QtFramesSetting(
        platform, [](const char* name) { return std::getenv(name); },
        [&] { return *(answer = AskWhoDrawsFrames(kFrameQuestionWait)); });
    if (setting) ::setenv(setting->name.c_str(), setting->value.c_str(), 0);
    if (answer && std::getenv("KWPSHOT_DEBUG")) {
        const char* said = *answer == FrameDrawer::Compositor ? "the compositor's, Qt's own off"
                           : *answer == FrameDrawer::Client   ? "Qt's own"
                                                              : "no answer from the compositor, Qt's default";
        std::fprintf(stderr, "kwpshot: window frames: %s\n", said);
    }
}

}  // namespace kwp::qt
