/*
 * Decides at each paint whether the overlay's picture is shown by a WlPictureSurface sub-surface
 * or left to Qt. Paint shows it there when it can, and Invalidate then forwards damaged rectangles
 * only while the same shared memory is on screen. Sync waits for the compositor.
 */
#include "wl_overlay_painter.h"

#include <QWindow>
#include <optional>

namespace kwp::qt {

bool WlOverlayPainter::Invalidate(const OverlayPicture& picture, const core::Rect& area, const QRect&) {
    if (!surface_ || !picture.bitmap) return false;
    const std::optional<SharedPixels> pixels = SharedPixelsOf(*picture.bitmap);
    // False hands the change back to Qt's painting: the bitmap has no shared memory, or the
    // sub-surface shows other memory.
    if (!pixels || !surface_->Showing(*pixels)) return false;
    surface_->Damage(QRect(area.left, area.top, area.Width(), area.Height()));
    return true;
}

OverlayPainter::Painted WlOverlayPainter::Paint(const OverlayPicture& picture, const QRegion&) {
    return ShowInSubsurface(picture) ? Painted::AllButPicture : Painted::Nothing;
}

bool WlOverlayPainter::ShowInSubsurface(const OverlayPicture& picture) {
    const qreal dpr = window_.devicePixelRatioF();
    const int scale = qRound(dpr);
    const std::optional<SharedPixels> pixels =
        picture.bitmap && !picture.bitmap->Empty() && qFuzzyCompare(dpr, qreal(scale))
            ? SharedPixelsOf(*picture.bitmap)
            : std::nullopt;
    if (!pixels) {
        if (surface_) surface_->Clear();
        return false;
    }
    QWindow* window = window_.windowHandle();
    // Qt makes a new window surface at each show, so a sub-surface made on an older parent is
    // replaced.
    if (!surface_ || surface_->Parent() != WlPictureSurface::SurfaceOf(window)) surface_ = WlPictureSurface::For(window);
    if (!surface_) return false;
    if (!surface_->Showing(*pixels))
        surface_->Show(*pixels, QSize(picture.bitmap->Width(), picture.bitmap->Height()), picture.origin, scale);
    return true;
}

void WlOverlayPainter::Sync() {
    if (surface_) surface_->RoundTrip();
}

}  // namespace kwp::qt
