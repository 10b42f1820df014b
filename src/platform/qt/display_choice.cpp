#include "display_choice.h"

#include <cstdlib>
#include <iterator>

#include "wayland/wayland_display.h"
#include "x11/x11_display.h"

namespace kwp::qt {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Candidate {
    DisplayKind kind;
    const char* qtPlatform;
    DisplayProbe (*probe)();
};

// In order of preference. Under XWayland an X screen read sees only X
// windows and a key grab fires only while an X window has the focus, so a
// Wayland session is served as one even where DISPLAY is set too.
const Candidate kCandidates[] = {
    {DisplayKind::Wayland, "wayland", [] { return ProbeWaylandDisplay(Env("WAYLAND_DISPLAY")); }},
    {DisplayKind::X11, "xcb", [] { return ProbeXDisplay(Env("DISPLAY")); }},
};

}  // namespace

DisplayChoice ChooseDisplay() {
    const std::string wanted = Env("QT_QPA_PLATFORM");
    // A plugin the user named is the only candidate; another plugin than
    // these two (offscreen, say) runs with the services of the session.
    for (const Candidate& candidate : kCandidates) {
        if (wanted.rfind(candidate.qtPlatform, 0) != 0) continue;
        const DisplayProbe probe = candidate.probe();
        if (probe.Usable()) return {candidate.kind, wanted, {}};
        return {candidate.kind, {}, probe.declined};
    }
    if (!wanted.empty())
        return {Env("WAYLAND_DISPLAY").empty() ? DisplayKind::X11 : DisplayKind::Wayland, wanted, {}};

    std::string reasons;
    for (const Candidate& candidate : kCandidates) {
        const DisplayProbe probe = candidate.probe();
        if (probe.Usable()) return {candidate.kind, candidate.qtPlatform, {}};
        if (probe.offered) reasons += (reasons.empty() ? "" : "; ") + probe.declined;
    }
    if (reasons.empty()) reasons = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return {DisplayKind::X11, {}, reasons};
}

std::unique_ptr<DisplayServices> MakeDisplayServices(DisplayKind kind, HotKeySource::Deliver deliver) {
    if (kind == DisplayKind::Wayland) return MakeWaylandServices(std::move(deliver));
    return MakeX11Services(std::move(deliver));
}

std::string GuardKey() {
    const std::string wayland = Env("WAYLAND_DISPLAY");
    return wayland.empty() ? Env("DISPLAY") : WaylandGuardKey(wayland);
}

std::string WaylandGuardKey(const std::string& waylandDisplay) {
    std::string key = waylandDisplay.empty() ? "wayland-0" : waylandDisplay;
    for (char& c : key)
        if (c == '/' || c == ':') c = '_';
    if (key.rfind("wayland", 0) != 0) key = "wayland-" + key;
    return key;
}

}  // namespace kwp::qt
