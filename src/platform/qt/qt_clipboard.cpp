#include "qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>

#include <memory>

namespace kwp::qt {

namespace {

// The bitmap as an image: lent pixels (a screen grab's memory) are shared,
// their lender kept alive by the image; the program does not draw on a
// region picture again once it is on the clipboard. Qt's encoders of RGB32
// images (PNG, BMP, JPEG for other programs) do not read the top bytes, which
// lent memory may fill with anything. Own pixels are copied.
QImage ImageOf(const core::Bitmap& bitmap) {
    const int width = bitmap.Width(), height = bitmap.Height();
    if (std::shared_ptr<void> lender = bitmap.SharedLender()) {
        auto* keeper = new std::shared_ptr<void>(std::move(lender));
        return QImage(
            reinterpret_cast<const uchar*>(bitmap.Data()), width, height, qsizetype{width} * 4, QImage::Format_RGB32,
            [](void* kept) { delete static_cast<std::shared_ptr<void>*>(kept); }, keeper);
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = bitmap.Row(y);
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) out[x] = 0xFF000000u | in[x];
    }
    return image;
}

}  // namespace

void SetClipboardImage(const core::Bitmap& bitmap) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Qt's Wayland clipboard (6.4) never deletes the data it is handed, also
    // once other data replaces it: with the image went a whole screen's
    // memory at every capture. What was handed over last is deleted here
    // once the clipboard no longer holds it; where Qt deleted it (X11, later
    // Qt), the pointer is already null.
    static QPointer<QMimeData> handedOver;
    const QPointer<QMimeData> previous = handedOver;
    if (bitmap.Empty()) {
        clipboard->clear();
        handedOver = nullptr;
    } else {
        auto* data = new QMimeData;
        data->setImageData(ImageOf(bitmap));
        clipboard->setMimeData(data);
        handedOver = data;
    }
    if (previous && previous.data() != clipboard->mimeData()) delete previous.data();
}

}  // namespace kwp::qt
