#pragma once
// A connection of the program's own to the Wayland compositor, for a short
// exchange that must never wait without end (a screen copy). Qt's connection
// is read by Qt's own thread and a protocol error there ends the program;
// here the program reads the socket itself, every wait has a deadline, and
// a failure ends only this connection.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct wl_display;

namespace kwp::qt {

// Owner of a Wayland proxy, destroyed (or its destructor request sent) with
// the function the protocol's header gives for it.
template <typename T, void (*Destroy)(T*)>
struct WlDestroy {
    void operator()(T* proxy) const { Destroy(proxy); }
};
template <typename T, void (*Destroy)(T*)>
using WlOwned = std::unique_ptr<T, WlDestroy<T, Destroy>>;

class WlConnection {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    enum class Wait { Done, TimedOut, Broken };

    // Connects to $WAYLAND_DISPLAY; null with `why` filled when it cannot.
    static std::unique_ptr<WlConnection> Open(std::string& why);
    ~WlConnection();
    WlConnection(const WlConnection&) = delete;
    WlConnection& operator=(const WlConnection&) = delete;

    wl_display* Display() const { return display_; }
    // Sends what is queued and handles events until `done()` holds, the
    // deadline passes or the connection fails.
    Wait DispatchUntil(const std::function<bool()>& done, Deadline deadline);
    // Until the compositor has handled every request sent so far.
    Wait RoundTrip(Deadline deadline);
    // Why the connection failed: the protocol error, or the system's text.
    std::string Failure() const;

private:
    explicit WlConnection(wl_display* display) : display_(display) {}
    Wait Flush(Deadline deadline);

    wl_display* display_;
};

}  // namespace kwp::qt
