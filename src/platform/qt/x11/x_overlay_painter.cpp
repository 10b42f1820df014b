#include "x_overlay_painter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "x_pointer_event.h"
#include "xcb_reply.h"

namespace kwp::qt {

namespace {

core::Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
    auto reply = Own(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                                           nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// No taskbar or pager (Alt+Tab) entry: the overlay is no window of its own to
// the user. The states go on the X window before each map, since a window
// manager drops them when a window is withdrawn; Qt keeps the states it finds
// there when it adds its own (stay on top, full screen).
void SkipTaskbarAndPager(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t property = Intern(connection, "_NET_WM_STATE");
    if (property == XCB_ATOM_NONE) return;
    std::vector<xcb_atom_t> states;
    auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(atoms, atoms + reply->value_len);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t state = Intern(connection, name);
        if (state != XCB_ATOM_NONE && std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
}

}  // namespace

XOverlayPainter::XOverlayPainter(QWidget& window, XConnection x, const XScreenGrab& grab, uint32_t background)
    : window_(window), x_(x), grab_(grab), background_(background) {
    // The X window exists from here on, so its pixel format can be checked.
    window_.setAttribute(Qt::WA_PaintOnScreen);
    PaintNatively();
}

QRegion XOverlayPainter::Everything() {
    // More device pixels than any window has.
    return QRegion(-32768, -32768, 65536, 65536);
}

void XOverlayPainter::BeforeShow() { SkipTaskbarAndPager(x_.connection, xcb_window_t(window_.winId())); }

void XOverlayPainter::Hidden() {
    stale_ = Everything();
    paints_.clear();
}

bool XOverlayPainter::PaintNatively() {
    const auto window = xcb_window_t(window_.winId());
    if (!painter_ || painter_->Window() != window) {
        painter_ = XPicturePainter::For(x_.connection, window);
        Hidden();
    }
    window_.setAttribute(Qt::WA_PaintOnScreen, painter_ != nullptr);
    return painter_ != nullptr;
}

bool XOverlayPainter::Invalidate(const OverlayPicture&, const core::Rect&, const QRect& device) {
    stale_ += device;
    return false;
}

OverlayPainter::Painted XOverlayPainter::Paint(const OverlayPicture& picture, const QRegion& device) {
    if (!window_.testAttribute(Qt::WA_PaintOnScreen)) return Painted::Nothing;
    if (!PaintNatively()) {
        // The window was made anew with pixels of another kind: Qt paints it,
        // from the next paint on.
        window_.update();
        return Painted::Everything;
    }
    PaintWithX(picture, device);
    return Painted::Everything;
}

void XOverlayPainter::PaintWithX(const OverlayPicture& picture, const QRegion& asked) {
    const core::Bitmap* bitmap = picture.bitmap && !picture.bitmap->Empty() ? picture.bitmap : nullptr;
    const QPoint origin = picture.origin;
    const core::Rect shownPicture =
        bitmap ? core::Rect{origin.x(), origin.y(), origin.x() + bitmap->Width(), origin.y() + bitmap->Height()}
               : core::Rect{};
    const std::optional<xcb_shm_seg_t> segment = bitmap ? grab_.SegmentOf(*bitmap) : std::nullopt;
    const QRegion todo = asked & stale_;
    stale_ -= asked;
    for (const QRect& rect : todo) {
        const core::Rect device = ToRect(rect);
        const core::Rect shown = device.Intersect(shownPicture);
        if (shown.Empty()) {
            painter_->Fill(device, background_);
            continue;
        }
        // The background around the picture, never under it: no flicker.
        painter_->Fill({device.left, device.top, device.right, shown.top}, background_);
        painter_->Fill({device.left, shown.bottom, device.right, device.bottom}, background_);
        painter_->Fill({device.left, shown.top, shown.left, shown.bottom}, background_);
        painter_->Fill({shown.right, shown.top, device.right, shown.bottom}, background_);
        painter_->Put(*bitmap, segment,
                      {shown.left - origin.x(), shown.top - origin.y(), shown.right - origin.x(),
                       shown.bottom - origin.y()},
                      shown.left, shown.top);
    }
    if (const std::optional<uint32_t> sequence = painter_->Flush()) {
        constexpr size_t kPaintsKept = 8;  // an older expose merely repaints
        if (paints_.size() == kPaintsKept) paints_.erase(paints_.begin());
        paints_.push_back({*sequence, todo});
    }
}

// Pixels the server lost are stale unless a paint it carried out after the
// loss covered them: X handles one connection's requests and events in order.
void XOverlayPainter::Exposed(const QRect& device, uint32_t sequence) {
    QRegion lost(device);
    for (const SentPaint& paint : paints_)
        if (int32_t(paint.sequence - sequence) > 0) lost -= paint.region;
    if (lost.isEmpty()) return;
    stale_ += lost;
    window_.update(LogicalRect(lost.boundingRect(), window_.devicePixelRatioF()));
}

void XOverlayPainter::NativeEvent(const QByteArray& eventType, void* message) {
    if (eventType != "xcb_generic_event_t") return;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (auto position = PointerPosition(event)) pointer_ = position;
    if (painter_ && (event->response_type & 0x7F) == XCB_EXPOSE) {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (expose->window == painter_->Window())
            Exposed(QRect(expose->x, expose->y, expose->width, expose->height), event->full_sequence);
    }
}

}  // namespace kwp::qt
