#pragma once
// The overlay on Wayland: a picture in shared memory is shown by a
// sub-surface of the overlay's window (wl_picture_surface.h), and a change of
// the picture sends the compositor only the damaged rectangles; Qt paints
// only around it. A picture in memory of its own, or a fractional scale,
// leaves the painting to Qt.
#include <QWidget>
#include <memory>

#include "overlay_painter.h"
#include "wl_picture_surface.h"

namespace kwp::qt {

class WlOverlayPainter final : public OverlayPainter {
public:
    explicit WlOverlayPainter(QWidget& window) : window_(window) {}

    void Hidden() override { surface_.reset(); }  // the window's surface goes with the hide
    bool Invalidate(const OverlayPicture& picture, const core::Rect& area, const QRect& device) override;
    Painted Paint(const OverlayPicture& picture, const QRegion& device) override;
    // Qt's Wayland window keeps its full-screen buffer while hidden, and a
    // shown window gets a new surface anyway.
    bool ReleaseWindowWhenHidden() const override { return true; }
    bool PictureOutsideWindow() const override { return surface_ != nullptr; }
    void Sync() override;

private:
    // True when the picture is shown by the sub-surface.
    bool ShowInSubsurface(const OverlayPicture& picture);

    QWidget& window_;
    std::unique_ptr<WlPictureSurface> surface_;  // the picture's sub-surface, while shown
};

}  // namespace kwp::qt
