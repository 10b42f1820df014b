/*
 * Reads the pointer position out of raw xcb events: core MotionNotify and ButtonPress, and the
 * XInput 2 motion and button-press generic events, whose 16.16 fixed-point coordinates are cut to
 * whole pixels.
 */
#include "x_pointer_event.h"

#include <xcb/xinput.h>

#include <QGuiApplication>

namespace kwp::qt {

namespace {

// The opcode is looked up once; 0 means no Qt X11 application or no XInput extension.
uint8_t XInputOpcode() {
    static const uint8_t opcode = [] {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11) return uint8_t{0};
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x11->connection(), &xcb_input_id);
        return ext && ext->present ? ext->major_opcode : uint8_t{0};
    }();
    return opcode;
}

// The shift drops the fraction: 0x000A8000 gives 10.
int FromFixed1616(xcb_input_fp1616_t value) { return int(value >> 16); }

}  // namespace

std::optional<QPoint> PointerPosition(const xcb_generic_event_t* event) {
    // The mask clears the high bit set on events that arrived through SendEvent.
    switch (event->response_type & 0x7F) {
        case XCB_MOTION_NOTIFY: {
            auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            return QPoint(motion->event_x, motion->event_y);
        }
        case XCB_BUTTON_PRESS: {
            auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            return QPoint(press->event_x, press->event_y);
        }
        case XCB_GE_GENERIC: {
            auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            // A zero opcode means XInput is absent, so no generic event is taken as one of its
            // events.
            if (generic->extension != XInputOpcode() || XInputOpcode() == 0) return std::nullopt;
            if (generic->event_type != XCB_INPUT_MOTION && generic->event_type != XCB_INPUT_BUTTON_PRESS)
                return std::nullopt;
            // Both XI2 types are read through the button-press struct for event_x and event_y.
            auto* pointer = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
            return QPoint(FromFixed1616(pointer->event_x), FromFixed1616(pointer->event_y));
        }
        default:
            return std::nullopt;
    }
}

}  // namespace kwp::qt
