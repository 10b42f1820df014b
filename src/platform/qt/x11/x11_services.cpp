/*
 * Builds the X11 display services on one XConnection: passive key grabs for hotkeys, screen copies
 * through XScreenGrab, and overlay painters that paint from that same grab.
 */
#include "x11_services.h"

#include <QCoreApplication>

#include "core/bitmap.h"
#include "x11_display.h"
#include "x_overlay_painter.h"

namespace kwp::qt {

X11Services::X11Services(XConnection x, HotKeySource::Deliver deliver)
    : x_(x), hotKeys_(x, std::move(deliver)), grab_(x) {
    // The hotkeys see xcb events only while installed as a native filter; the destructor removes
    // it again so Qt never calls a destroyed filter.
    QCoreApplication::instance()->installNativeEventFilter(&hotKeys_);
}

X11Services::~X11Services() { QCoreApplication::instance()->removeNativeEventFilter(&hotKeys_); }

core::Bitmap X11Services::CopyScreen(const QRect& device) {
    return grab_.Copy(device.x(), device.y(), device.width(), device.height());
}

std::unique_ptr<OverlayPainter> X11Services::NewOverlayPainter(QWidget& overlay, QColor background) {
    return std::make_unique<XOverlayPainter>(
        overlay, x_, grab_,
        core::Rgb(uint8_t(background.red()), uint8_t(background.green()), uint8_t(background.blue())));
}

std::unique_ptr<DisplayServices> MakeX11Services(HotKeySource::Deliver deliver) {
    return std::make_unique<X11Services>(CurrentXConnection(), std::move(deliver));
}

}  // namespace kwp::qt
