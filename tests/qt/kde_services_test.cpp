// KDE's own services, their pure parts: KWin's screenshot answer and the
// pixels it writes into a pipe, the shortcut service's key codes and when it
// serves the hotkeys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <Qt>
#include <chrono>
#include <cstring>
#include <string>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/hotkey_value.h"
#include "kde/kde_key_code.h"
#include "kde/kglobalaccel_shortcuts.h"
#include "kde/kwin_screen_copy.h"
#include "core/unique_fd.h"
#include "posix/shared_bitmap.h"

namespace kwp::qt {
namespace {

using namespace std::chrono_literals;

// Builds an answer map with type, width, height, stride, format and scale, giving sizes as uint
// and the format as the QImage::Format enum's number.
QVariantMap Answer(int width, int height, int stride, QImage::Format format, const QString& type = "raw") {
    return {{"type", type},     {"width", uint(width)},   {"height", uint(height)},
            {"stride", uint(stride)}, {"format", uint(format)}, {"scale", 1.0}};
}

TEST(KWinPictureTest, TheAnswerDescribesTheRows) {
    const KWinPicture picture = KWinPictureOf(Answer(1920, 1080, 7680, QImage::Format_ARGB32));
    EXPECT_EQ(picture.width, 1920);
    EXPECT_EQ(picture.height, 1080);
    EXPECT_EQ(picture.stride, 7680);
    EXPECT_EQ(picture.format, QImage::Format_ARGB32);
}

TEST(KWinPictureTest, AnswersThatCannotBeReadAreErrors) {
    // Each map breaks one rule; the last has no size or format keys at all. The 40000-wide case
    // still has a consistent stride of 4 bytes per pixel.
    const QVariantMap bad[] = {
        Answer(10, 10, 40, QImage::Format_RGB32, "png"),         // another kind
        Answer(10, 10, 39, QImage::Format_RGB32),                // rows shorter than the width
        Answer(0, 10, 40, QImage::Format_RGB32),                 // no width
        Answer(40000, 10, 160000, QImage::Format_RGB32),         // no screen is that wide
        Answer(10, 10, 40, QImage::Format_Invalid),              // no format
        Answer(10, 10, 40, QImage::Format(QImage::NImageFormats + 3)),
        QVariantMap{{"type", "raw"}},                            // nothing said
    };
    for (const QVariantMap& answer : bad) EXPECT_THROW(KWinPictureOf(answer), core::Error);
}

TEST(KWinPictureTest, RedAndBlueExchanged) {
    uint32_t pixels[] = {0xFF0000FFu, 0x80123456u};  // bytes R,G,B,A: red; 0x56,0x34,0x12
    // Exchanges bits 0..7 and 16..23 of each word and keeps green and the top byte, so 0x80123456
    // becomes 0x80563412.
    SwapRedAndBlue(pixels, 2);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[1], 0x80563412u);
}

// A pipe whose write end a thread fills with `bytes` (then closes, unless
// `keepOpen`), as KWin's writer does after its answer.
class KWinPipe {
public:
    KWinPipe(std::vector<uint8_t> bytes, bool keepOpen = false) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read_ = core::UniqueFd(fds[0]);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        writer_ = std::thread([fd = fds[1], bytes = std::move(bytes), keepOpen, this] {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
                // A failed write ends the loop, leaving the rest of the bytes unwritten.
                if (put <= 0) break;
                done += size_t(put);
            }
            // With keepOpen the write end stays open until the destructor sets release_, so the
            // reader sees no end of file: a silent pipe.
            if (keepOpen) {
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return release_; });
            }
            ::close(fd);
        });
    }
    // The writer is released first, then the read end is closed so that a write still pending
    // ends, and only then is the thread joined.
    ~KWinPipe() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        read_ = core::UniqueFd();  // a writer still writing fails and ends
        writer_.join();
    }
    int Fd() const { return read_.Get(); }

private:
    core::UniqueFd read_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

// Rows of `width` pixels, each pixel's bytes made by `pixel(x, y)`, `stride` apart.
std::vector<uint8_t> Rows(int width, int height, int stride, int bytesPerPixel,
                          const std::function<std::vector<uint8_t>(int, int)>& pixel) {
    // stride times height bytes, so any padding after each row's pixels keeps the fill value.
    std::vector<uint8_t> bytes(size_t(stride) * height, 0xEE);  // padding shows as 0xEE
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::vector<uint8_t> p = pixel(x, y);
            // Pixel (x, y) starts at y*stride + x*bytesPerPixel; with a stride of 104 and 4-byte
            // pixels, (2, 1) starts at byte 112.
            std::memcpy(&bytes[size_t(y) * stride + size_t(x) * bytesPerPixel], p.data(), p.size());
        }
    return bytes;
}

// A different colour for most pixels of a 23x9 picture (x*7 reaches 154, y*11 reaches 88, with no
// wrap), so a misplaced pixel shows.
uint32_t Expected(int x, int y) { return core::Rgb(uint8_t(x * 7), uint8_t(y * 11), uint8_t(x + y)); }

struct LayoutCase {
    const char* name;
    QImage::Format format;
    int bytesPerPixel;
    int padding;  // bytes after each row
    // Turns a 0xRRGGBB value into that layout's bytes in memory.
    std::vector<uint8_t> (*bytes)(uint32_t rgb);
};

// ARGB32 and RGB32 store bytes B, G, R, 0xFF; RGBA8888 stores R, G, B, 0xFF; RGB888 stores 3 bytes
// R, G, B with 3 bytes of padding, giving a stride of 72 for 23 pixels, which is not a multiple of
// 4.
const LayoutCase kLayouts[] = {
    {"ARGB32 packed", QImage::Format_ARGB32, 4, 0,
     [](uint32_t c) { return std::vector<uint8_t>{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0xFF}; }},
    {"RGB32 with padded rows", QImage::Format_RGB32, 4, 12,
     [](uint32_t c) { return std::vector<uint8_t>{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0xFF}; }},
    {"RGBA8888 (red first)", QImage::Format_RGBA8888_Premultiplied, 4, 0,
     [](uint32_t c) { return std::vector<uint8_t>{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF}; }},
    {"RGB888 converted", QImage::Format_RGB888, 3, 3,
     [](uint32_t c) { return std::vector<uint8_t>{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }},
};

TEST(KWinPictureTest, PixelsOfEveryLayoutBecomeTheBitmap) {
    constexpr int w = 23, h = 9;
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        // For example 23*4 + 12 = 104 for the padded RGB32 rows.
        const int stride = w * layout.bytesPerPixel + layout.padding;
        KWinPipe pipe(Rows(w, h, stride, layout.bytesPerPixel,
                           [&](int x, int y) { return layout.bytes(Expected(x, y)); }));
        // The arguments are the pipe, the picture as described by the answer, the display size and
        // the longest wait.
        const core::Bitmap bitmap = ReadKWinPicture(pipe.Fd(), {w, h, stride, layout.format}, QSize(w, h), 5s);
        EXPECT_TRUE(SharedPixelsOf(bitmap)) << "the snapshot lives in memory the compositor can map";
        ASSERT_EQ(bitmap.Width(), w);
        ASSERT_EQ(bitmap.Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(bitmap.Pixel(x, y), Expected(x, y)) << x << "," << y;
    }
}

TEST(KWinPictureTest, APictureAtAnotherScaleIsScaledToTheDisplay) {
    // A 2x2 picture of one colour for a 4x4 display.
    KWinPipe pipe(Rows(2, 2, 8, 4, [](int, int) { return std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF}; }));
    // The 2x2 picture is read for a 4x4 display; with one colour, every output pixel must be that
    // colour whatever scaling is used. Bytes 0x30, 0x20, 0x10 in RGB32 are blue, green, red.
    const core::Bitmap bitmap = ReadKWinPicture(pipe.Fd(), {2, 2, 8, QImage::Format_RGB32}, QSize(4, 4), 5s);
    ASSERT_EQ(bitmap.Width(), 4);
    ASSERT_EQ(bitmap.Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.Pixel(x, y), core::Rgb(0x10, 0x20, 0x30));
}

TEST(KWinPictureTest, APipeThatEndsEarlyIsAnError) {
    // 120 bytes are 3 rows of 40 out of the 400 needed; the writer then closes, so end of file
    // comes early.
    KWinPipe pipe(std::vector<uint8_t>(4 * 10 * 3, 0x40));  // 3 of 10 rows
    try {
        ReadKWinPicture(pipe.Fd(), {10, 10, 40, QImage::Format_RGB32}, QSize(10, 10), 5s);
        FAIL() << "no error";
    } catch (const core::Error& error) {
        EXPECT_STREQ(error.what(), "The desktop's screenshot service sent an incomplete picture");
    }
}

TEST(KWinPictureTest, ASilentPipeIsAnErrorOnceTheWaitIsOver) {
    // The writer keeps its end open, so no end of file comes and only the 300 ms limit can end the
    // read.
    KWinPipe pipe(std::vector<uint8_t>(40, 0x40), /*keepOpen=*/true);  // one row, then nothing
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(ReadKWinPicture(pipe.Fd(), {10, 10, 40, QImage::Format_RGB32}, QSize(10, 10), 300ms),
                 core::Error);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The reader must have waited out the full limit before giving up.
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 10s);  // bounded: it gave up, it did not hang
}

TEST(KdeKeyCodeTest, CombinationsAsQtKeyCodes) {
    struct Case {
        uint32_t modifiers;
        uint8_t virtualKey;
        int code;
    };
    const Case cases[] = {
        {core::kModControl, 'Q', int(Qt::ControlModifier) | Qt::Key_Q},
        {core::kModShift | core::kModAlt, 0x70, int(Qt::ShiftModifier | Qt::AltModifier) | Qt::Key_F1},
        {core::kModControl | core::kModShift, 0x72, int(Qt::ControlModifier | Qt::ShiftModifier) | Qt::Key_F3},
        {core::kModWin, 0x2C, int(Qt::MetaModifier) | Qt::Key_Print},
        {core::kModControl, '7', int(Qt::ControlModifier) | Qt::Key_7},
        {core::kModControl, 0x65, int(Qt::ControlModifier | Qt::KeypadModifier) | Qt::Key_5},
        {core::kModAlt, 0xBD, int(Qt::AltModifier) | Qt::Key_Minus},
        {core::kModControl, 0x87, int(Qt::ControlModifier) | Qt::Key_F24},
        {core::kModControl, 0x07, 0},  // no such key
        {core::kModControl, 0xFF, 0},
    };
    // By this table, letters and digits pass as their character codes, a keypad key adds
    // Qt::KeypadModifier, and codes with no key, such as 0x07 and 0xFF, give 0 whatever the
    // modifiers.
    for (const Case& c : cases)
        EXPECT_EQ(KdeKeyCode(c.modifiers, c.virtualKey), c.code) << int(c.virtualKey) << " " << c.modifiers;
}

TEST(KdeShortcutServiceTest, ServesWherePlasmasPortalBindsNothing) {
    // The arguments are whether KDE's shortcut service is present, whether the portal is present,
    // and the session version string, or nullptr when it is unset.
    EXPECT_TRUE(KdeShortcutServiceServes(true, true, "5"));     // Plasma 5.27: its portal binds nothing
    EXPECT_TRUE(KdeShortcutServiceServes(true, false, "5"));
    EXPECT_TRUE(KdeShortcutServiceServes(true, true, nullptr));  // KWin alone, no session variable
    EXPECT_TRUE(KdeShortcutServiceServes(true, false, "6"));     // Plasma 6 without the portal
    EXPECT_FALSE(KdeShortcutServiceServes(true, true, "6"));     // Plasma 6 binds through its portal
    EXPECT_FALSE(KdeShortcutServiceServes(false, true, "5"));    // no KDE service: the portal
    EXPECT_FALSE(KdeShortcutServiceServes(false, false, nullptr));
}

TEST(KdeShortcutServiceTest, ActionsAreSessionShortcuts) {
    // A name KDE never writes to its shortcut file.
    EXPECT_EQ(KdeShortcutAction(49153).toStdString(), "_k_session:hotkey-49153");
}

}  // namespace
}  // namespace kwp::qt
