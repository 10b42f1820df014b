#pragma once
// How the overlay's picture reaches the screen where the display server can
// show it better than Qt's painter: the X server from the grab's shared
// segment, the Wayland compositor from the snapshot's memfd in a sub-surface.
// The display services hand the overlay its painter; with none, or where a
// painter declines, Qt's painter draws the picture into the window's buffer.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <cmath>
#include <optional>

#include "core/bitmap.h"
#include "core/geometry.h"

namespace kwp::qt {

// The device pixels under a logical rectangle.
inline QRect DeviceRect(const QRect& logical, qreal dpr) {
    return QRect(QPoint(int(std::floor(logical.left() * dpr)), int(std::floor(logical.top() * dpr))),
                 QPoint(int(std::ceil((logical.right() + 1) * dpr)) - 1,
                        int(std::ceil((logical.bottom() + 1) * dpr)) - 1));
}

// The logical pixels Qt's update() takes over device pixels, rounded outwards.
inline QRect LogicalRect(const QRect& device, qreal dpr) {
    return QRect(QPoint(int(std::floor(device.left() / dpr)), int(std::floor(device.top() / dpr))),
                 QPoint(int(std::ceil((device.right() + 1) / dpr)) - 1,
                        int(std::ceil((device.bottom() + 1) / dpr)) - 1));
}

// What the overlay shows: the picture (null for none) with its top-left
// corner at `origin`, device pixels of the window.
struct OverlayPicture {
    const core::Bitmap* bitmap = nullptr;
    QPoint origin;
};

class OverlayPainter {
public:
    enum class Painted {
        Everything,      // the asked region is on screen
        AllButPicture,   // the picture is shown elsewhere: Qt paints only around it
        Nothing,         // Qt paints the whole region
    };

    virtual ~OverlayPainter() = default;

    // Before each show: the window-system states the overlay needs (no
    // taskbar or pager entry).
    virtual void BeforeShow() {}
    // The window was hidden (its native surface may be gone), or resized:
    // none of it is known to be on screen.
    virtual void Hidden() {}
    virtual void Resized() {}
    // A new picture (or new memory for it): all of it is to be shown again.
    virtual void PictureChanged() {}
    // The picture's pixels `area` (picture pixels, at `device` in the window)
    // changed. True when that is on screen already; false when a paint of
    // `device` is needed.
    virtual bool Invalidate(const OverlayPicture& picture, const core::Rect& area, const QRect& device) = 0;
    // Paints what it can of `device` (the paint event's region in device
    // pixels).
    virtual Painted Paint(const OverlayPicture& picture, const QRegion& device) = 0;
    // True while the painter draws on the window itself: Qt then gives the
    // window no paint engine and no backing store.
    virtual bool PaintsOnScreen() const { return false; }
    // True when the hidden window's native resources go back (Qt's buffer
    // of the window's size, a screen's worth, kept otherwise until the next
    // show); they are made again at the next show.
    virtual bool ReleaseWindowWhenHidden() const { return false; }
    // Every native event of the window passes here; none is consumed.
    virtual void NativeEvent(const QByteArray& /*eventType*/, void* /*message*/) {}
    // The exact device pixel of the latest pointer event, where the display
    // server tells it (Qt hands widgets whole logical pixels).
    virtual std::optional<QPoint> ExactPointer() const { return std::nullopt; }

    // For measurements: true while the picture is shown outside the window's
    // buffer, and a wait until the display server has taken every change.
    virtual bool PictureOutsideWindow() const { return false; }
    virtual void Sync() {}
};

}  // namespace kwp::qt
