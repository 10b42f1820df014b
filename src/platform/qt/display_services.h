#pragma once
// What the Linux program does differently on an X11 and on a Wayland desktop:
// the screen copy, the system-wide hotkeys and how the overlay's picture
// reaches the screen. The rest (windows, dialogs, tray, clipboard) is plain Qt
// on both. The services are made once, at start, for the display chosen
// before Qt started (display_choice.h).
#include <QColor>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/bitmap.h"
#include "overlay_painter.h"

namespace kwp::qt {

// Where system-wide hotkeys come from: X key grabs, or the desktop's
// shortcuts service. Every source hands a pressed hotkey to the same
// delivery, from the event loop, as (id, hotkey message parameter).
class HotKeySource {
public:
    using Deliver = std::function<void(uint32_t id, uint32_t lParam)>;
    virtual ~HotKeySource() = default;
    // `systemModifiers` are RegisterHotKey's flags (1 Alt, 2 Ctrl, 4 Shift,
    // 8 Win). False when the combination cannot be had: taken by another
    // program, refused by the desktop, or no such key here.
    virtual bool Register(int id, uint32_t systemModifiers, uint8_t virtualKey) = 0;
    virtual void Unregister(int id) = 0;
};

class DisplayServices {
public:
    virtual ~DisplayServices() = default;
    virtual const char* Name() const = 0;  // "x11" / "wayland", for error reports
    // The pixels of `device` (the primary display, device pixels of the
    // desktop) as a bitmap of exactly that size.
    virtual core::Bitmap CopyScreen(const QRect& device) = 0;
    virtual HotKeySource& HotKeys() = 0;
    // The painter of the overlay window `overlay` (its native window exists),
    // `background` around the picture; null where Qt's painter draws.
    virtual std::unique_ptr<OverlayPainter> NewOverlayPainter(QWidget& overlay, QColor background) = 0;
};

}  // namespace kwp::qt
