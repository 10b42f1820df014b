/*
 * Takes a screen copy by asking the desktop's Screenshot portal for a non-interactive picture of
 * the whole desktop, then cutting the primary display's part out of it at device-pixel size.
 * CopyScreen blocks re-entry and calls AskForPicture, which sends the request and runs a local
 * event loop. A timer bounds that loop, and its limit depends on what the permission store holds.
 * PrimaryBitmap then maps logical screen geometry onto the picture. Requests that time out are
 * parked in late_, so their picture files are still removed when the answer arrives; each new
 * request first drops the parked ones already answered.
 */
#include "portal_screen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <memory>
#include <optional>

#include "core/error.h"
#include "portal_file.h"
#include "screenshot_permission.h"
#include "portal_request.h"
#include "posix/shared_bitmap.h"

namespace kwp::qt {

namespace {

constexpr char kScreenshotInterface[] = "org.freedesktop.portal.Screenshot";

// The parent window is an empty string. The options carry the token that PortalRequest::Start is
// also given, with no interactive dialog and no modality.
QDBusMessage ScreenshotCall(const QString& token) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenshotInterface, "Screenshot");
    const QVariantMap options{{"handle_token", token}, {"interactive", false}, {"modal", false}};
    call << QString() << options;
    return call;
}

// The union of all screens' logical geometries; with no screens it stays an empty QRect, which
// PrimaryInPicture turns into an empty result.
QRect DesktopGeometry() {
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens()) desktop |= screen->geometry();
    return desktop;
}

// Whole seconds, truncated: 10000 ms gives "10" and 300000 ms gives "300".
std::string Seconds(std::chrono::milliseconds wait) { return std::to_string(wait.count() / 1000); }

// The local file an answer names; empty for anything else.
QString AnsweredFile(const QVariantMap& results) {
    const QUrl uri(results.value("uri").toString());
    return uri.isLocalFile() ? uri.toLocalFile() : QString();
}

}  // namespace

PortalScreen::PortalScreen() = default;
PortalScreen::~PortalScreen() = default;

core::Bitmap PortalScreen::CopyScreen(const QSize& device) {
    // AskForPicture runs a nested event loop, so an event handled during it could call CopyScreen
    // again; the rollback resets waiting_ on every exit, throws included.
    if (waiting_) throw core::Error("A screen copy is already under way");
    QScopedValueRollback busy(waiting_, true);
    QImage picture = AskForPicture();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) throw core::Error("Canvas does not allow drawing");
    const core::Bitmap bitmap = PrimaryBitmap(std::move(picture), DesktopGeometry(), primary->geometry(), device);
    // Into memory the compositor can map, so the overlay shows it from there.
    core::Bitmap shared = NewSharedBitmap(bitmap.Width(), bitmap.Height(), bitmap.BitsPerPixel());
    // When the shared allocation yields no pixels, the bitmap over the QImage is returned as it
    // is.
    if (!SharedPixelsOf(shared)) return bitmap;
    // Copies width*height*4 bytes as one block, which relies on 32-bit pixels with no row padding,
    // the layout PrimaryBitmap checks before building its bitmap.
    std::memcpy(shared.Data(), bitmap.Data(), size_t(bitmap.Width()) * size_t(bitmap.Height()) * 4);
    return shared;
}

QImage PortalScreen::AskForPicture() {
    // Drops parked requests whose late answer has come and been handled; the others stay so their
    // answers can still remove their files.
    std::erase_if(late_, [](const Late& late) { return *late.answered; });
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Listening before the store is read: an answer written in between is heard.
    ScreenshotPermissionWatch permission(bus, OwnPortalAppId());
    // Unset means the desktop may be showing its question, so the long limit applies; Yes, No and
    // NoStore go straight to the short one.
    const ScreenshotPermission before = permission.Read();
    std::chrono::milliseconds wait =
        before == ScreenshotPermission::Unset ? kPortalQuestionWait : kPortalScreenWait;

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The user answered the desktop's question: from now on only the back end is waited for.
    QObject::connect(&permission, &ScreenshotPermissionWatch::Changed, &loop, [&] {
        // Only the first change counts: after it the wait is already the short one, and this
        // return keeps later store changes from restarting the timer. The restart gives the back
        // end its full kPortalScreenWait counted from the user's answer.
        if (wait == kPortalScreenWait) return;
        wait = kPortalScreenWait;
        limit.start(wait);
    });

    std::optional<PortalRequest::Answer> answer;
    QVariantMap results;
    const QString token = NextPortalToken();
    const timespec sent = PortalRequestTime();
    auto request = PortalRequest::Start(bus, ScreenshotCall(token), token,
                                        [&](PortalRequest::Answer a, const QVariantMap& r) {
                                            answer = a;
                                            results = r;
                                            loop.quit();
                                        });
    // Checked before the loop in case the callback already ran during Start.
    if (!answer) {
        limit.start(wait);
        // User input is held back, so the program's windows cannot be used while the request is
        // open; the loop ends on the answer or on the timer.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!answer) {
        // The request is handed over rather than destroyed, so its answer is still heard; the
        // error text names the limit that applied.
        KeepLate(std::move(request), sent);
        throw core::Error("The desktop's screenshot service did not answer within " + Seconds(wait) + " seconds");
    }
    if (*answer == PortalRequest::Answer::Cancelled) throw core::Error("The desktop refused the screenshot");
    if (*answer == PortalRequest::Answer::Failed) {
        // The store is read again because the user may have answered during the wait; a failure
        // with the entry now No is reported as the desktop's refusal rather than as a service
        // fault.
        if (permission.Read() == ScreenshotPermission::No)
            throw core::Error("The desktop does not allow this program to take screenshots");
        const QString error = results.value("error").toString();
        throw core::Error("The desktop's screenshot service failed" +
                          (error.isEmpty() ? std::string() : ": " + error.toStdString()));
    }
    const QString path = AnsweredFile(results);
    if (path.isEmpty()) throw core::Error("The desktop's screenshot service gave no picture file");
    QImage picture = ReadPortalPicture(path, sent);
    if (picture.isNull()) throw core::Error("Cannot read the screenshot \"" + path.toStdString() + "\"");
    return picture;
}

void PortalScreen::KeepLate(std::unique_ptr<PortalRequest> request, const timespec& sent) {
    // The flag is shared between the callback, which sets it, and AskForPicture's erase_if, which
    // reads it, so an entry is removed only after its answer. Only an Ok answer naming a local
    // file leads to a removal.
    auto answered = std::make_shared<bool>(false);
    request->OnDone([answered, sent](PortalRequest::Answer answer, const QVariantMap& results) {
        *answered = true;
        const QString path = AnsweredFile(results);
        if (answer == PortalRequest::Answer::Ok && !path.isEmpty()) RemovePortalFile(path, sent);
    });
    late_.push_back({std::move(request), std::move(answered)});
}

// Scales primary's offset and size from logical desktop units to picture pixels. Example: desktop
// 0,0 3840x1080, picture 7680x2160, primary at 1920,0 sized 1920x1080; sx = sy = 2, giving 3840,0
// sized 3840x2160, already inside the picture. An empty desktop or picture gives an empty rect.
QRect PrimaryInPicture(const QSize& picture, const QRect& desktop, const QRect& primary) {
    if (desktop.isEmpty() || picture.isEmpty()) return {};
    const double sx = double(picture.width()) / desktop.width();
    const double sy = double(picture.height()) / desktop.height();
    const QPoint topLeft(qRound((primary.x() - desktop.x()) * sx), qRound((primary.y() - desktop.y()) * sy));
    const QSize size(qRound(primary.width() * sx), qRound(primary.height() * sy));
    return QRect(topLeft, size).intersected(QRect(QPoint(0, 0), picture));
}

core::Bitmap PrimaryBitmap(QImage picture, const QRect& desktop, const QRect& primary, const QSize& device) {
    const QRect part = PrimaryInPicture(picture.size(), desktop, primary);
    auto image = std::make_shared<QImage>();
    // Exact size: the part is taken, the whole picture moved without a copy when the part covers
    // all of it, then converted to RGB32.
    if (part.size() == device) {
        *image = part == picture.rect() ? std::move(picture) : picture.copy(part);
        *image = std::move(*image).convertToFormat(QImage::Format_RGB32);
    } else {
        // The display's size, black where the picture does not reach. The
        // picture's scale is its width over the desktop's; where it is the
        // display's own, its pixels are the display's, 1:1.
        *image = QImage(device, QImage::Format_RGB32);
        image->fill(Qt::black);
        if (!part.isEmpty() && !desktop.isEmpty() && !primary.isEmpty()) {
            const double pictureX = double(picture.width()) / desktop.width();
            const double pictureY = double(picture.height()) / desktop.height();
            // Example: a 1920x1080 picture of a 1920x1080 logical desktop, primary the same,
            // device 3840x2160. Then 1920*1 differs from 3840, so fx = 3840/1920 = 2, target is
            // 3840x2160 and the part is stretched. Were the picture 3840 wide, sameScale would
            // hold and the part would be drawn 1:1 from the top left, with black where it falls
            // short.
            const bool sameScale = qRound(primary.width() * pictureX) == device.width() &&
                                   qRound(primary.height() * pictureY) == device.height();
            const double fx = sameScale ? 1.0 : device.width() / (primary.width() * pictureX);
            const double fy = sameScale ? 1.0 : device.height() / (primary.height() * pictureY);
            const QSize target(qRound(part.width() * fx), qRound(part.height() * fy));
            QPainter painter(image.get());
            // Same size: a plain copy; otherwise the part is drawn scaled into target.
            if (target == part.size())
                painter.drawImage(QPoint(0, 0), picture, part);
            else
                painter.drawImage(QRect(QPoint(0, 0), target), picture, part);
        }
    }
    // Bitmap::Over is given the image's pixels directly, so rows must be packed at 4 bytes per
    // pixel with no padding.
    if (image->isNull() || image->bytesPerLine() != qsizetype(image->width()) * 4)
        throw core::Error("Cannot read the screenshot");
    // The bitmap lives in the image's own memory: no further copy.
    auto* pixels = reinterpret_cast<uint32_t*>(image->bits());
    return core::Bitmap::Over(device.width(), device.height(), 24, pixels, image);
}

}  // namespace kwp::qt
