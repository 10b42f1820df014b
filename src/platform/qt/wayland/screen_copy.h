#pragma once
// A way to copy the primary display on a Wayland desktop. There are several
// (the compositor's own screen copy protocol, a desktop's own D-Bus service,
// the Screenshot portal); the Wayland services probe them in order once, at
// start, and keep the first that can serve.
#include <QRect>
#include <memory>
#include <string>

#include "core/bitmap.h"

namespace kwp::qt {

class ScreenCopy {
public:
    virtual ~ScreenCopy() = default;
    // A short name ("wlroots", "kwin", "portal"): KWPSHOT_SCREEN_COPY
    // chooses a path by it.
    virtual const char* Name() const = 0;
    // The pixels of `device` (the primary display, in device pixels) as a
    // bitmap of exactly that size. Throws core::Error with a text for the
    // user when the copy cannot be made; nothing waits unbounded.
    virtual core::Bitmap CopyScreen(const QRect& device) = 0;
};

// What a probe found: a way to copy, or why this way cannot serve here.
struct ScreenCopyProbe {
    std::unique_ptr<ScreenCopy> copy;
    std::string declined;  // why not, when copy is null
};

}  // namespace kwp::qt
