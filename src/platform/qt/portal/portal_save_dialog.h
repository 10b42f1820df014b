#pragma once
// The desktop's own save dialog, through the FileChooser portal's SaveFile:
// the filter's "Description|pattern" pairs as the portal's filters (the
// first one chosen), the last file's name and folder offered again, modal.
// The answer is a local path; a name chosen without a suffix gets the
// default one, as the program's other dialogs add it. The desktop may ask
// before replacing an existing file (GNOME's and KDE's dialogs do).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace kwp::qt {

struct PortalSaveAnswer {
    enum class Kind { Chosen, Cancelled, Unavailable };
    Kind kind = Kind::Unavailable;
    std::string path;  // when Chosen
};

// Waits for the user's answer (user input to the program's windows waits
// meanwhile, as under any modal dialog). Unavailable when the desktop has
// no such dialog or it failed: the caller shows its own.
PortalSaveAnswer RunPortalSaveDialog(const platform::SaveDialogOptions& options);

// The desktops whose own dialog the program uses: GNOME and KDE, by
// XDG_CURRENT_DESKTOP's colon-separated names.
bool DesktopHasOwnFileChooser(const QString& currentDesktop);

// One of the portal's filters: a name and its (0 = glob, pattern) list.
struct PortalFilterPattern {
    uint type = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalFilterPattern> patterns;
};
bool operator==(const PortalFilterPattern& a, const PortalFilterPattern& b);
bool operator==(const PortalFilter& a, const PortalFilter& b);

// "JPEG Image File (*.jpg)|*.jpg" as the portal's filters.
QList<PortalFilter> PortalFilters(const std::string& filter);

// SaveFile's options apart from the handle token: modal, the filters and
// the first as current, and from `fileName` (the last path chosen) the
// current name and, when it names an existing folder, the current folder
// (NUL-terminated bytes).
struct SaveFileOptions {
    QList<PortalFilter> filters;
    QString currentName;
    QByteArray currentFolder;  // empty: the desktop's choice
};
SaveFileOptions SaveFileOptionsFor(const platform::SaveDialogOptions& options);

// The path out of SaveFile's results ("uris": the first local file), with
// `defaultExt` ("*.jpg", ".jpg" or "jpg") added to a name without a suffix.
std::optional<std::string> ChosenSavePath(const QVariantMap& results, const std::string& defaultExt);

}  // namespace kwp::qt
