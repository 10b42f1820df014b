#include "kde/kwin_screen_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/unique_fd.h"
#include "posix/shared_bitmap.h"

namespace kwp::qt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kService[] = "org.kde.KWin.ScreenShot2";
constexpr char kPath[] = "/org/kde/KWin/ScreenShot2";
constexpr char kInterface[] = "org.kde.KWin.ScreenShot2";
constexpr char kNotAuthorized[] = "org.kde.KWin.ScreenShot2.Error.NoAuthorized";
constexpr char kInvalidArea[] = "org.kde.KWin.ScreenShot2.Error.InvalidArea";
constexpr char kInvalidScreen[] = "org.kde.KWin.ScreenShot2.Error.InvalidScreen";
constexpr std::chrono::milliseconds kProbeWait{3000};
// Fewer, larger writes from KWin's writer: a screen is megabytes.
constexpr int kPipeBytes = 1 << 20;

std::string Text(const QString& text) { return text.toStdString(); }
std::string Seconds(std::chrono::milliseconds wait) { return std::to_string((wait.count() + 999) / 1000); }

struct Pipe {
    core::UniqueFd read;
    core::UniqueFd write;
};

// The read end does not block (every read waits in poll, bounded); neither
// end reaches a child process.
Pipe MakePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw core::Error("Cannot make a pipe for the screenshot: " + std::string(std::strerror(errno)));
    Pipe pipe{core::UniqueFd(fds[0]), core::UniqueFd(fds[1])};
    ::fcntl(pipe.read.Get(), F_SETFL, O_NONBLOCK);
    ::fcntl(pipe.read.Get(), F_SETPIPE_SZ, kPipeBytes);  // a smaller pipe still works
    return pipe;
}

// Sends `method` with its arguments and the pipe's write end; KWin's answer
// comes at most `wait` later. Only KWin holds the write end afterwards, so
// the pipe ends when KWin has written.
QDBusPendingCall AskLater(QDBusConnection& bus, const char* method, const QVariantList& arguments, Pipe& pipe,
                          std::chrono::milliseconds wait) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QString::fromLatin1(method));
    QVariantList all = arguments;
    all << QVariant::fromValue(QDBusUnixFileDescriptor(pipe.write.Get()));
    call.setArguments(all);
    pipe.write = core::UniqueFd();
    return bus.asyncCall(call, int(wait.count()));
}

// The answer, waited for without running the event loop.
QDBusMessage AnswerOf(QDBusPendingCall pending) {
    pending.waitForFinished();
    return pending.reply();
}

QDBusMessage Ask(QDBusConnection& bus, const char* method, const QVariantList& arguments, Pipe& pipe,
                 std::chrono::milliseconds wait) {
    return AnswerOf(AskLater(bus, method, arguments, pipe, wait));
}

// Every page of the bitmap's memory written once, so that reading the
// picture into it later faults in none.
void TouchPages(core::Bitmap& bitmap) {
    auto* bytes = reinterpret_cast<volatile char*>(bitmap.Data());
    const size_t size = size_t(bitmap.Width()) * size_t(bitmap.Height()) * 4;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    for (size_t at = 0; at < size; at += page) bytes[at] = 0;
}

QVariantMap CaptureOptions() {
    return {{QStringLiteral("include-cursor"), false}, {QStringLiteral("native-resolution"), true}};
}

bool IsTimeout(const QDBusMessage& reply) {
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}

// The answer's results, or an error with the user's text.
QVariantMap ResultsOf(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (reply.arguments().isEmpty()) throw core::Error("The desktop's screenshot service gave no picture");
        return qdbus_cast<QVariantMap>(reply.arguments().first());
    }
    if (IsTimeout(reply))
        throw core::Error("The desktop's screenshot service did not answer within " + Seconds(kKWinAnswerWait) +
                          " seconds");
    if (reply.errorName() == QLatin1String(kNotAuthorized))
        throw core::Error("The desktop refused the screenshot: " + Text(reply.errorMessage()));
    throw core::Error("The desktop's screenshot service failed: " + Text(reply.errorMessage()));
}

// The pipe's bytes, each read waiting at most until one deadline.
class PipeReader {
public:
    PipeReader(int fd, std::chrono::milliseconds wait) : fd_(fd), wait_(wait), deadline_(Clock::now() + wait) {}

    // Exactly `bytes` into `into` (null: read and dropped).
    void Read(void* into, size_t bytes) {
        char scratch[4096];
        auto* at = static_cast<char*>(into);
        while (bytes > 0) {
            const ssize_t got = ::read(fd_, at ? at : scratch, at ? bytes : std::min(bytes, sizeof scratch));
            if (got > 0) {
                bytes -= size_t(got);
                if (at) at += got;
                continue;
            }
            if (got == 0) throw core::Error("The desktop's screenshot service sent an incomplete picture");
            if (errno == EINTR) continue;
            if (errno != EAGAIN)
                throw core::Error("Cannot read the screenshot: " + std::string(std::strerror(errno)));
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            pollfd wanted{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wanted, 1, int(left.count()) + 1) == 0)
                throw core::Error("The desktop's screenshot service did not send the picture within " +
                                  Seconds(wait_) + " seconds");
        }
    }

    // `picture.height` rows of `rowBytes`, `picture.stride` apart in the
    // pipe, into rows `intoStride` apart.
    void ReadRows(void* into, size_t intoStride, const KWinPicture& picture, size_t rowBytes) {
        auto* at = static_cast<char*>(into);
        const size_t stride = size_t(picture.stride);
        if (stride == rowBytes && intoStride == rowBytes) {
            Read(at, rowBytes * size_t(picture.height));
            return;
        }
        for (int y = 0; y < picture.height; ++y, at += intoStride) {
            Read(at, rowBytes);
            Read(nullptr, stride - rowBytes);
        }
    }

private:
    int fd_;
    std::chrono::milliseconds wait_;
    Clock::time_point deadline_;
};

size_t RowBytes(const KWinPicture& picture) {
    return (size_t(picture.width) * size_t(QImage::toPixelFormat(picture.format).bitsPerPixel()) + 7) / 8;
}

class KWinScreenCopy : public ScreenCopy {
public:
    explicit KWinScreenCopy(QDBusConnection bus) : bus_(std::move(bus)) {}

    const char* Name() const override { return "kwin"; }

    core::Bitmap CopyScreen(const QRect& device) override {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) throw core::Error("Canvas does not allow drawing");
        Pipe pipe = MakePipe();
        core::Bitmap ready;
        QDBusMessage reply;
        {
            // (The pending call keeps the message it sent, the pipe's write
            // end with it: it goes before the pipe is read.)
            QDBusPendingCall pending = AskLater(bus_, "CaptureScreen", {primary->name(), CaptureOptions()}, pipe,
                                                kKWinAnswerWait);
            // While KWin renders the screen: the snapshot's memory made ready.
            ready = NewSharedBitmap(device.width(), device.height(), 24);
            TouchPages(ready);
            reply = AnswerOf(pending);
        }
        if (reply.errorName() == QLatin1String(kInvalidScreen)) {
            // KWin knows the output by another name: the same pixels as an
            // area of the desktop.
            const QRect area = primary->geometry();
            pipe = MakePipe();
            reply = Ask(bus_, "CaptureArea",
                        {area.x(), area.y(), uint(area.width()), uint(area.height()), CaptureOptions()}, pipe,
                        kKWinAnswerWait);
        }
        return ReadKWinPicture(pipe.read.Get(), KWinPictureOf(ResultsOf(reply)), device.size(), kKWinPixelsWait,
                               std::move(ready));
    }

private:
    QDBusConnection bus_;
};

}  // namespace

core::Bitmap ReadKWinPicture(int fd, const KWinPicture& picture, const QSize& device,
                             std::chrono::milliseconds wait, core::Bitmap ready) {
    PipeReader pipe(fd, wait);
    // Memory the compositor can map: the overlay shows the snapshot from it.
    auto make = [&ready](int width, int height) {
        if (ready.Width() == width && ready.Height() == height) return std::move(ready);
        return NewSharedBitmap(width, height, 24);
    };
    const bool sameSize = picture.width == device.width() && picture.height == device.height();
    if (sameSize && (IsBitmapLayout(picture.format) || IsSwappedBitmapLayout(picture.format))) {
        // Straight into the snapshot's memory: the only copy.
        core::Bitmap bitmap = make(picture.width, picture.height);
        const size_t rowBytes = size_t(picture.width) * 4;
        pipe.ReadRows(bitmap.Data(), rowBytes, picture, rowBytes);
        if (IsSwappedBitmapLayout(picture.format))
            SwapRedAndBlue(bitmap.Data(), size_t(picture.width) * size_t(picture.height));
        return bitmap;
    }
    // Another format, or a picture at another scale than the display:
    // through a QImage, scaled to the display's size.
    QImage image(picture.width, picture.height, picture.format);
    if (image.isNull()) throw core::Error("Cannot read the screenshot: not enough memory");
    pipe.ReadRows(image.bits(), size_t(image.bytesPerLine()), picture, RowBytes(picture));
    image = std::move(image).convertToFormat(QImage::Format_RGB32);
    if (image.size() != device) image = image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    core::Bitmap bitmap = make(device.width(), device.height());
    for (int y = 0; y < device.height(); ++y)
        std::memcpy(bitmap.Row(y), image.constScanLine(y), size_t(device.width()) * 4);
    return bitmap;
}

KWinPicture KWinPictureOf(const QVariantMap& results) {
    const QString type = results.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("raw"))
        throw core::Error("The desktop's screenshot service sent a picture of an unknown kind (" + Text(type) + ")");
    KWinPicture picture;
    picture.width = results.value(QStringLiteral("width")).toInt();
    picture.height = results.value(QStringLiteral("height")).toInt();
    picture.stride = results.value(QStringLiteral("stride")).toInt();
    const uint format = results.value(QStringLiteral("format")).toUInt();
    if (format > QImage::Format_Invalid && format < QImage::NImageFormats) picture.format = QImage::Format(format);
    if (picture.format == QImage::Format_Invalid)
        throw core::Error("The desktop's screenshot service sent a picture in an unknown format (" +
                          std::to_string(format) + ")");
    // A screen is at most 32767 pixels a side; the rows must hold the width.
    constexpr int kMaxSide = 32767;
    if (picture.width <= 0 || picture.height <= 0 || picture.width > kMaxSide || picture.height > kMaxSide ||
        picture.stride <= 0 || size_t(picture.stride) < RowBytes(picture))
        throw core::Error("The desktop's screenshot service sent a picture of an impossible size (" +
                          std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", " +
                          std::to_string(picture.stride) + " bytes a row)");
    return picture;
}

bool IsBitmapLayout(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

bool IsSwappedBitmapLayout(QImage::Format format) {
    return format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888 ||
           format == QImage::Format_RGBA8888_Premultiplied;
}

void SwapRedAndBlue(uint32_t* pixels, size_t count) {
    // Bytes R, G, B, A in memory are the word 0xAABBGGRR; the bitmap's is 0x..RRGGBB.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
}

ScreenCopyProbe ProbeKWinScreenCopy(QDBusConnection bus) {
    if (!bus.isConnected()) return {nullptr, "no session bus"};
    Pipe pipe;
    try {
        pipe = MakePipe();
    } catch (const core::Error& error) {
        return {nullptr, error.what()};
    }
    // KWin checks the caller before the arguments: an empty area is refused
    // as such to a program it admits and as unauthorized to one it does not,
    // and no picture is taken either way.
    const QDBusMessage reply = Ask(bus, "CaptureArea", {0, 0, 0u, 0u, QVariantMap()}, pipe, kProbeWait);
    const QString error = reply.errorName();
    if (reply.type() == QDBusMessage::ReplyMessage || error == QLatin1String(kInvalidArea))
        return {std::make_unique<KWinScreenCopy>(std::move(bus)), {}};
    if (error == QLatin1String(kNotAuthorized))
        return {nullptr,
                "KWin does not admit this program: its executable is not the Exec of an installed desktop entry "
                "listing org.kde.KWin.ScreenShot2 under X-KDE-DBUS-Restricted-Interfaces"};
    if (QDBusError(reply).type() == QDBusError::ServiceUnknown)
        return {nullptr, "KWin's screenshot service (org.kde.KWin.ScreenShot2) is not on the session bus"};
    return {nullptr, "KWin's screenshot service answered " + Text(error) + ": " + Text(reply.errorMessage())};
}

}  // namespace kwp::qt
