#pragma once
// The screen copy on KDE Plasma: KWin's own screenshot service
// (org.kde.KWin.ScreenShot2 on the session bus). KWin renders the primary
// display without the pointer, answers with the picture's layout and writes
// its raw pixels into a pipe we hand it; they are read straight into the
// snapshot's shared memory, in device pixels.
//  [x] admitted     KWin serves a program whose executable is the Exec of an
//                   installed desktop entry that lists org.kde.KWin.ScreenShot2
//                   under X-KDE-DBUS-Restricted-Interfaces (org.example.kwpshot.desktop);
//                   the probe asks once, at start, without taking a picture
//  [x] pointer      never in the picture (include-cursor false)
//  [x] bounded      the answer and the pixels each have a time limit; a refusal,
//                   an error, a late or cut-short picture is an error with a text
//  [~] formats      KWin's 32-bit formats are read in place; any other is
//                   converted through QImage (one more copy)
#include <QDBusConnection>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QVariantMap>
#include <chrono>
#include <string>

#include "core/bitmap.h"
#include "wayland/screen_copy.h"

namespace kwp::qt {

// How long KWin may take to answer (it renders a frame first), and then to
// write the pixels.
inline constexpr std::chrono::milliseconds kKWinAnswerWait{5000};
inline constexpr std::chrono::milliseconds kKWinPixelsWait{5000};

// KWin's screenshot service, when it is there and admits this program;
// otherwise null and why not.
ScreenCopyProbe ProbeKWinScreenCopy(QDBusConnection bus);

// The picture KWin describes in its answer (type "raw": width, height,
// stride, format as a QImage::Format).
struct KWinPicture {
    int width = 0;
    int height = 0;
    int stride = 0;
    QImage::Format format = QImage::Format_Invalid;
};
// The layout from an answer's results; throws core::Error for one the
// program cannot read (another type, sizes that do not fit together).
KWinPicture KWinPictureOf(const QVariantMap& results);

// The picture KWin writes into the pipe `fd` (its read end, not blocking),
// as the primary display's bitmap of `device` size in shared memory the
// compositor can map (posix/shared_bitmap.h): read in place where its layout
// is the bitmap's, else converted (and scaled to `device`). Every read waits
// at most until `wait` from now; a pipe that ends early or stays silent is an
// error with a text for the user. `ready`: a bitmap made beforehand, taken
// when it has the size needed.
core::Bitmap ReadKWinPicture(int fd, const KWinPicture& picture, const QSize& device,
                             std::chrono::milliseconds wait, core::Bitmap ready = {});

// Formats whose pixels are 32-bit words the bitmap can take as they come
// (Format_RGB32 and the ARGB32 ones), or with red and blue exchanged (the
// RGBA8888 ones).
bool IsBitmapLayout(QImage::Format format);
bool IsSwappedBitmapLayout(QImage::Format format);
// Red and blue exchanged in every pixel, in place.
void SwapRedAndBlue(uint32_t* pixels, size_t count);

}  // namespace kwp::qt
