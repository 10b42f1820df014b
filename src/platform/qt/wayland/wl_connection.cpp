/*
 * Runs a wl_display of the program's own so that no wait is unbounded. Flush and DispatchUntil
 * poll the socket for the time left to a steady-clock deadline, and RoundTrip is DispatchUntil
 * waiting on a wl_display_sync callback. Events are read with libwayland's prepare_read, then
 * read_events or cancel_read sequence, so each prepared read is either read or cancelled before
 * any return. Failure turns the display's recorded error into text.
 */
#include "wl_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kwp::qt {

namespace {

// Rounded up, so a deadline 0.2 ms away polls for 1 ms instead of spinning with 0. It is capped at
// 60000 ms so the int cannot overflow; after a capped poll the loops simply poll again.
int MillisecondsLeft(WlConnection::Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : int(std::min<long long>(left.count(), 60000));
}

void SyncDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener = {SyncDone};

}  // namespace

std::unique_ptr<WlConnection> WlConnection::Open(std::string& why) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        why = std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<WlConnection>(new WlConnection(display));
}

WlConnection::~WlConnection() { wl_display_disconnect(display_); }

WlConnection::Wait WlConnection::Flush(Deadline deadline) {
    // The socket takes what fits; the rest waits until it can be written.
    while (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN) return Wait::Broken;
        pollfd fd{wl_display_get_fd(display_), POLLOUT, 0};
        const int ready = ::poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready == 0) return Wait::TimedOut;
        if (ready < 0 && errno != EINTR) return Wait::Broken;
    }
    return Wait::Done;
}

WlConnection::Wait WlConnection::DispatchUntil(const std::function<bool()>& done, Deadline deadline) {
    for (;;) {
        // Listeners run here before `done` is asked, so events read by the previous pass count at
        // once.
        if (wl_display_dispatch_pending(display_) < 0) return Wait::Broken;
        if (done()) return Wait::Done;
        if (std::chrono::steady_clock::now() >= deadline) return Wait::TimedOut;
        if (wl_display_prepare_read(display_) != 0) continue;  // events came in meanwhile
        if (const Wait sent = Flush(deadline); sent != Wait::Done) {
            wl_display_cancel_read(display_);
            return sent;
        }
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        const int ready = ::poll(&fd, 1, MillisecondsLeft(deadline));
        // A timeout or EINTR must cancel the prepared read before looping, or the next
        // prepare_read would be refused.
        if (ready <= 0) {
            wl_display_cancel_read(display_);
            if (ready < 0 && errno != EINTR) return Wait::Broken;
            continue;  // the deadline is checked above
        }
        if (wl_display_read_events(display_) < 0) return Wait::Broken;
    }
}

WlConnection::Wait WlConnection::RoundTrip(Deadline deadline) {
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    const Wait wait = DispatchUntil([&] { return done; }, deadline);
    // The callback is destroyed even after a timeout, so a late done event never writes to the
    // `done` flag that dies with this call.
    wl_callback_destroy(callback);
    return wait;
}

std::string WlConnection::Failure() const {
    const int error = wl_display_get_error(display_);
    // For a protocol error the code and the interface of the offending object are given; the
    // object's id is read but left out of the text.
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        return std::string("protocol error ") + std::to_string(code) + " on " +
               (interface ? interface->name : "an unknown object");
    }
    // With no error recorded (a deadline that ran out leaves the connection whole) EPIPE's text is
    // given.
    return std::strerror(error ? error : EPIPE);
}

}  // namespace kwp::qt
