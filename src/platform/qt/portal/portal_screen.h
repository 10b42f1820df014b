#pragma once
// The screen copy on Wayland: the desktop portal's Screenshot method, not
// interactive. The portal writes a picture of the whole desktop to a file and
// answers with its address; the primary display's part of it becomes the
// snapshot, 1:1 in device pixels. The file is read safely and removed when
// the request made it (portal/portal_file.h).
//
// How long the program waits: a desktop that asks its user first (GNOME's
// "Allow Applications to Take Screenshots?") answers when the user does, so
// while the permission store says the question may be showing, the limit is
// kPortalQuestionWait; once the store holds the user's answer, or when it
// held one from the start, the back end alone is waited for, kPortalScreenWait.
// A refusal, a portal error or no answer in time is an error with a clear
// text. A request given up on stays open: when its answer comes late, the
// file it names is removed.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "core/bitmap.h"

namespace kwp::qt {

class PortalRequest;

// A back end that has everything it needs answers within this.
inline constexpr std::chrono::milliseconds kPortalScreenWait{10000};
// The desktop's question to its user: long enough for a person, bounded so a
// back end that never answers cannot keep the program waiting for good.
inline constexpr std::chrono::milliseconds kPortalQuestionWait{300000};

class PortalScreen {
public:
    PortalScreen();
    ~PortalScreen();
    PortalScreen(const PortalScreen&) = delete;
    PortalScreen& operator=(const PortalScreen&) = delete;

    // The primary display's `device` pixels (its size in device pixels).
    core::Bitmap CopyScreen(const QSize& device);

private:
    QImage AskForPicture();
    void KeepLate(std::unique_ptr<PortalRequest> request, const timespec& sent);

    struct Late {
        std::unique_ptr<PortalRequest> request;
        std::shared_ptr<bool> answered;
    };
    bool waiting_ = false;
    std::vector<Late> late_;
};

// Where the primary display lies in a picture of the whole desktop:
// `desktop` and `primary` are logical geometries (Qt's screen geometry), the
// picture covers `desktop` at its own scale. The result is clipped to the
// picture.
QRect PrimaryInPicture(const QSize& picture, const QRect& desktop, const QRect& primary);

// The primary display's pixels out of the portal's picture as a bitmap of
// exactly `device` size, 1:1 in device pixels: the display's part of the
// picture from its top left corner, cropped where it is larger and black
// where it is smaller. A picture of the whole desktop at another scale than
// the display's (a desktop that hands over its picture at scale 1 for a
// display at scale 2) is scaled to the display's first.
core::Bitmap PrimaryBitmap(QImage picture, const QRect& desktop, const QRect& primary, const QSize& device);

}  // namespace kwp::qt
