#include "qt_overlay.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include "posix/memory_trim.h"
#include "qt_dispatch.h"
#include "qt_key_table.h"
#include "qt_look.h"

namespace kwp::qt {

OverlayWidget::OverlayWidget(platform::Platform& platform, platform::OverlayEvents events, DisplayServices& services)
    : platform_(platform), events_(std::move(events)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle("Form5");
    // Every pixel is painted from the picture: no background erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    painter_ = services.NewOverlayPainter(*this, ButtonFace());
}

OverlayWidget::~OverlayWidget() = default;

QPaintEngine* OverlayWidget::paintEngine() const {
    // A painter that draws on screen itself needs no engine.
    return painter_ && painter_->PaintsOnScreen() ? nullptr : QWidget::paintEngine();
}

void OverlayWidget::BeforeShow() {
    if (painter_) painter_->BeforeShow();
}

void OverlayWidget::ReleaseWindowIfAsked() {
    if (!painter_ || !painter_->ReleaseWindowWhenHidden() || isVisible()) return;
    destroy();
    // The next window is made at the next show; the widget's state still
    // says full screen, which the new window would then not be told.
    setWindowState(Qt::WindowNoState);
}

void OverlayWidget::hideEvent(QHideEvent*) {
    if (painter_) painter_->Hidden();
}

void OverlayWidget::resizeEvent(QResizeEvent*) {
    if (painter_) painter_->Resized();
}

void OverlayWidget::SetPicture(const core::Bitmap* picture) {
    picture_ = picture;
    if (painter_) painter_->PictureChanged();
    Rewrap();
    update();
}

void OverlayWidget::Rewrap() {
    if (!picture_ || picture_->Empty()) {
        image_ = QImage();
        return;
    }
    // The 0x00RRGGBB words are read as RGB32 in place; the const constructor
    // never copies or writes them.
    image_ = QImage(reinterpret_cast<const uchar*>(picture_->Data()), picture_->Width(), picture_->Height(),
                    qsizetype(picture_->Width()) * 4, QImage::Format_RGB32);
}

OverlayPicture OverlayWidget::Picture() const {
    if (!picture_ || picture_->Empty()) return {picture_, {}};
    const qreal dpr = devicePixelRatioF();
    const int clientWidth = qRound(width() * dpr), clientHeight = qRound(height() * dpr);
    return {picture_, {(clientWidth - picture_->Width()) / 2, (clientHeight - picture_->Height()) / 2}};
}

void OverlayWidget::InvalidatePicture(const core::Rect& area) {
    if (area.Empty()) return;
    const OverlayPicture picture = Picture();
    const QRect device(area.left + picture.origin.x(), area.top + picture.origin.y(), area.Width(), area.Height());
    if (painter_ && painter_->Invalidate(picture, area, device)) return;
    update(LogicalRect(device, devicePixelRatioF()));
}

void OverlayWidget::paintEvent(QPaintEvent* event) {
    OverlayPainter::Painted painted = OverlayPainter::Painted::Nothing;
    if (painter_) {
        const qreal dpr = devicePixelRatioF();
        QRegion device;
        for (const QRect& logical : event->region()) device += DeviceRect(logical, dpr);
        painted = painter_->Paint(Picture(), device);
    }
    if (painted != OverlayPainter::Painted::Everything)
        PaintWithQPainter(event->region(), painted == OverlayPainter::Painted::AllButPicture);
}

void OverlayWidget::PaintWithQPainter(const QRegion& region, bool aroundPictureOnly) {
    // The program may have given the bitmap new memory since it was wrapped.
    if (picture_ && (image_.isNull() || image_.constBits() != reinterpret_cast<const uchar*>(picture_->Data()) ||
                     image_.width() != picture_->Width() || image_.height() != picture_->Height()))
        Rewrap();
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    image_.setDevicePixelRatio(dpr);
    const QPoint origin = Picture().origin;
    const QRect pictureRect(origin, image_.size());
    for (const QRect& logical : region) {
        const QRect device = DeviceRect(logical, dpr);
        const QRect shown = device.intersected(pictureRect);
        if (shown != device) painter.fillRect(logical, ButtonFace());
        if (!shown.isEmpty() && !aroundPictureOnly)
            painter.drawImage(QPointF(shown.left() / dpr, shown.top() / dpr), image_, shown.translated(-origin));
    }
}

QPoint OverlayWidget::DevicePosition(const QMouseEvent* event) const {
    const qreal dpr = devicePixelRatioF();
    const QPointF p = event->position() * dpr;
    const QPoint rounded(int(std::floor(p.x() + 0.5)), int(std::floor(p.y() + 0.5)));
    // Qt hands widgets whole logical pixels; when scaled, the display
    // server's event that carried this one may know the exact device pixel.
    const std::optional<QPoint> exact = painter_ ? painter_->ExactPointer() : std::nullopt;
    if (exact && std::abs(exact->x() - rounded.x()) <= std::ceil(dpr) &&
        std::abs(exact->y() - rounded.y()) <= std::ceil(dpr))
        return *exact;
    return rounded;
}

bool OverlayWidget::nativeEvent(const QByteArray& eventType, void* message, qintptr*) {
    if (painter_) painter_->NativeEvent(eventType, message);
    return false;  // Qt goes on with the event as usual
}

void OverlayWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = DevicePosition(event);
    if (events_.onMouseMove) RunHandler(platform_, [&] { events_.onMouseMove(p.x(), p.y()); });
}

void OverlayWidget::mousePressEvent(QMouseEvent* event) {
    // A double click's second press arrives here too (QWidget's default
    // double-click handler), so it counts as a click of its own.
    platform::MouseButton button;
    switch (event->button()) {
        case Qt::LeftButton: button = platform::MouseButton::Left; break;
        case Qt::RightButton: button = platform::MouseButton::Right; break;
        case Qt::MiddleButton: button = platform::MouseButton::Middle; break;
        default: return;
    }
    const QPoint p = DevicePosition(event);
    if (events_.onMouseDown) RunHandler(platform_, [&] { events_.onMouseDown(button, p.x(), p.y()); });
}

void OverlayWidget::closeEvent(QCloseEvent* event) {
    // Closed by the window system (Alt+F4 and the like): only hidden.
    event->accept();
    if (events_.onClosedByWindowSystem) RunHandler(platform_, events_.onClosedByWindowSystem);
}

void OverlayWidget::keyPressEvent(QKeyEvent* event) {
    const uint8_t key = VirtualKeyForQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
    if (key && events_.onKeyDown) RunHandler(platform_, [&] { events_.onKeyDown(key); });
}

QtOverlay::QtOverlay(platform::Platform& platform, platform::OverlayEvents events, DisplayServices& services)
    : widget_(std::make_unique<OverlayWidget>(platform, std::move(events), services)) {}

QtOverlay::~QtOverlay() = default;

void QtOverlay::Hide() {
    widget_->hide();
    widget_->ReleaseWindowIfAsked();
    // A capture ends here: what it freed goes back.
    ReturnFreeMemoryWhenIdle();
}

void QtOverlay::ShowMaximized() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        widget_->setScreen(screen);
        widget_->setGeometry(screen->geometry());
    }
    if (!widget_->isVisible()) widget_->BeforeShow();
    // Full screen rather than maximized: a maximized window stops at panels
    // and docks, and the overlay must cover the whole primary display.
    widget_->showFullScreen();
    widget_->raise();
    widget_->activateWindow();
}

}  // namespace kwp::qt
