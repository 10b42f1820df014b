#pragma once
// The capture overlay: frameless, stay-on-top, covering the primary display
// exactly. It shows the program's bitmap 1:1 in device pixels whatever Qt's
// scale factor, straight from the bitmap's memory (no copy), repaints only
// what it is told changed, and reports the pointer in device pixels. The
// display services may hand it a painter that shows the picture through the
// display server (overlay_painter.h); else, and around the picture, Qt's
// painter draws.
#include <QImage>
#include <QWidget>
#include <memory>

#include "core/bitmap.h"
#include "display_services.h"
#include "overlay_painter.h"
#include "platform/platform.h"

namespace kwp::qt {

class OverlayWidget : public QWidget {
public:
    OverlayWidget(platform::Platform& platform, platform::OverlayEvents events, DisplayServices& services);
    ~OverlayWidget() override;

    void SetPicture(const core::Bitmap* picture);
    void InvalidatePicture(const core::Rect& area);  // picture pixels
    // Before each show.
    void BeforeShow();
    // Once hidden: the native window goes where the painter asks for it.
    void ReleaseWindowIfAsked();

    QPaintEngine* paintEngine() const override;

    // For measurements: the picture is shown outside the window's buffer,
    // and waiting until the display server has taken every change so far.
    bool PictureInSubsurface() const { return painter_ && painter_->PictureOutsideWindow(); }
    void RoundTripWithCompositor() {
        if (painter_) painter_->Sync();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The picture and its top-left corner in device pixels of the client
    // area: the picture is centred at its natural size.
    OverlayPicture Picture() const;
    QPoint DevicePosition(const QMouseEvent* event) const;
    void Rewrap();
    void PaintWithQPainter(const QRegion& region, bool aroundPictureOnly);

    platform::Platform& platform_;
    platform::OverlayEvents events_;
    std::unique_ptr<OverlayPainter> painter_;  // null: Qt paints everything
    const core::Bitmap* picture_ = nullptr;
    QImage image_;  // the bitmap's memory seen as a QImage
};

class QtOverlay : public platform::OverlayWindow {
public:
    QtOverlay(platform::Platform& platform, platform::OverlayEvents events, DisplayServices& services);
    ~QtOverlay() override;

    void SetPicture(const core::Bitmap* picture) override { widget_->SetPicture(picture); }
    void Invalidate(const core::Rect& area) override { widget_->InvalidatePicture(area); }
    void ShowMaximized() override;
    void Hide() override;
    bool Visible() const override { return widget_->isVisible(); }

    QWidget* Widget() const { return widget_.get(); }

private:
    std::unique_ptr<OverlayWidget> widget_;
};

}  // namespace kwp::qt
