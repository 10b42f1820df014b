#pragma once
// The overlay painted through the X server, with no backing store: a screen
// grab's bitmap is the shared segment the server wrote it into, so the server
// shows it from there. Where the window's pixels are of a kind the X painter
// does not write, it declines and Qt's painter draws.
#include <QRegion>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "overlay_painter.h"
#include "x_connection.h"
#include "x_picture_painter.h"
#include "x_screen_grab.h"

namespace kwp::qt {

class XOverlayPainter final : public OverlayPainter {
public:
    // `background`: 0xRRGGBB around the picture.
    XOverlayPainter(QWidget& window, XConnection x, const XScreenGrab& grab, uint32_t background);

    void BeforeShow() override;
    void Hidden() override;
    void Resized() override { stale_ = Everything(); }
    void PictureChanged() override { stale_ = Everything(); }
    bool Invalidate(const OverlayPicture& picture, const core::Rect& area, const QRect& device) override;
    Painted Paint(const OverlayPicture& picture, const QRegion& device) override;
    bool PaintsOnScreen() const override { return painter_ != nullptr; }
    void NativeEvent(const QByteArray& eventType, void* message) override;
    std::optional<QPoint> ExactPointer() const override { return pointer_; }

private:
    static QRegion Everything();
    // True when the X painter fits the current X window; else Qt paints.
    bool PaintNatively();
    void PaintWithX(const OverlayPicture& picture, const QRegion& device);
    // The server lost `device` pixels at `sequence`: stale unless painted since.
    void Exposed(const QRect& device, uint32_t sequence);

    QWidget& window_;
    XConnection x_;
    const XScreenGrab& grab_;
    uint32_t background_;
    std::unique_ptr<XPicturePainter> painter_;  // null while Qt's painter draws
    // Device pixels of the window that may not show the picture: changed
    // since painted, hidden, or lost in the server (an X Expose not followed
    // by a paint). Qt asks for more paints than that (a show, and the expose
    // it brings, both ask for everything); the rest is on screen already.
    QRegion stale_;
    // The latest paints: the first request's sequence number and the device
    // pixels painted, to tell an X Expose the server sent before them.
    struct SentPaint {
        uint32_t sequence;
        QRegion region;
    };
    std::vector<SentPaint> paints_;
    std::optional<QPoint> pointer_;  // device position of the last pointer event from X
};

}  // namespace kwp::qt
