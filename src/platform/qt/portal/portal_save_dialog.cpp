/*
 * Asks the desktop portal's FileChooser.SaveFile method for a path to save to. The program's
 * dialog options become the portal's option dictionary: filters are parsed from a "name|patterns"
 * string, and the current name and folder come from the last file name. The call goes through
 * AskPortal. The answer's first URI becomes a local path, with the default extension added when
 * the chosen name has none. The filter structs get D-Bus marshalling operators, which are
 * registered once on the first dialog.
 */
#include "portal_save_dialog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <chrono>

#include "portal_request.h"

Q_DECLARE_METATYPE(kwp::qt::PortalFilterPattern)
Q_DECLARE_METATYPE(kwp::qt::PortalFilter)

namespace kwp::qt {

// A pattern goes on the bus as the structure (type, pattern); a filter goes as (name, list of
// those structures).
QDBusArgument& operator<<(QDBusArgument& out, const PortalFilterPattern& p) {
    out.beginStructure();
    out << p.type << p.pattern;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilterPattern& p) {
    in.beginStructure();
    in >> p.type >> p.pattern;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const PortalFilter& f) {
    out.beginStructure();
    out << f.name << f.patterns;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilter& f) {
    in.beginStructure();
    in >> f.name >> f.patterns;
    in.endStructure();
    return in;
}

// QList comparison of PortalFilter::patterns uses this operator.
bool operator==(const PortalFilterPattern& a, const PortalFilterPattern& b) {
    return a.type == b.type && a.pattern == b.pattern;
}
bool operator==(const PortalFilter& a, const PortalFilter& b) { return a.name == b.name && a.patterns == b.patterns; }

namespace {

constexpr char kFileChooserInterface[] = "org.freedesktop.portal.FileChooser";
// The user takes their time; this only bounds a back end that never shows the dialog.
constexpr std::chrono::hours kDialogWait{24};

// Leading '*' and '.' characters are stripped: "*.png" gives "png" and ".jpg" gives "jpg"; an
// empty or all-"*." value gives "".
QString Suffix(const std::string& defaultExt) {
    QString suffix = QString::fromStdString(defaultExt);
    while (suffix.startsWith('*') || suffix.startsWith('.')) suffix.remove(0, 1);
    return suffix;
}

}  // namespace

// A colon-separated desktop list such as "ubuntu:GNOME" gives true; names are compared
// case-insensitively, and empty entries are skipped.
bool DesktopHasOwnFileChooser(const QString& currentDesktop) {
    for (const QString& name : currentDesktop.split(u':', Qt::SkipEmptyParts))
        if (name.compare("GNOME", Qt::CaseInsensitive) == 0 || name.compare("KDE", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Parts are taken in name/patterns pairs, and a last unpaired part is dropped. Example:
// "PNG|*.png|JPEG|*.jpg;*.jpeg" gives PNG {*.png} and JPEG {*.jpg, *.jpeg}, each pattern with type
// 0.
QList<PortalFilter> PortalFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QList<PortalFilter> filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        PortalFilter f{parts[i], {}};
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) f.patterns.push_back({0, pattern});
        filters.push_back(f);
    }
    return filters;
}

SaveFileOptions SaveFileOptionsFor(const platform::SaveDialogOptions& options) {
    SaveFileOptions out;
    out.filters = PortalFilters(options.filter);
    const QString last = QString::fromStdString(options.fileName);
    if (last.isEmpty()) return out;
    const QFileInfo info(last);
    out.currentName = info.fileName();
    // The folder is sent as encoded bytes with a trailing NUL, and only when the name is absolute
    // and its folder exists; a relative name still sets current_name.
    if (info.isAbsolute() && QFileInfo(info.absolutePath()).isDir())
        out.currentFolder = QFile::encodeName(info.absolutePath()) + '\0';
    return out;
}

std::optional<std::string> ChosenSavePath(const QVariantMap& results, const std::string& defaultExt) {
    const QStringList uris = results.value("uris").toStringList();
    // Only the first URI is used; an empty list, or a URI that is not a local file, becomes
    // Cancelled at 736.
    if (uris.isEmpty()) return std::nullopt;
    const QUrl uri(uris.front());
    if (!uri.isLocalFile()) return std::nullopt;
    QString path = uri.toLocalFile();
    const QString suffix = Suffix(defaultExt);
    // Example: "/home/u/shot" with defaultExt "*.png" gives "/home/u/shot.png"; "/home/u/shot.jpg"
    // is kept as it is.
    if (!suffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += "." + suffix;
    return path.toStdString();
}

PortalSaveAnswer RunPortalSaveDialog(const platform::SaveDialogOptions& options) {
    // Registration happens once, before QVariant::fromValue puts the filter lists into the
    // dictionary.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalFilterPattern>();
        qDBusRegisterMetaType<QList<PortalFilterPattern>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus, the default answer comes back, the same as for a failed or unanswered
    // request at 733.
    if (!bus.isConnected()) return {};

    const SaveFileOptions chosen = SaveFileOptionsFor(options);
    const QString token = NextPortalToken();
    QVariantMap vardict{{"handle_token", token}, {"modal", true}};
    if (!chosen.filters.isEmpty()) {
        vardict["filters"] = QVariant::fromValue(chosen.filters);
        // The first filter is preselected.
        vardict["current_filter"] = QVariant::fromValue(chosen.filters.front());
    }
    if (!chosen.currentName.isEmpty()) vardict["current_name"] = chosen.currentName;
    if (!chosen.currentFolder.isEmpty()) vardict["current_folder"] = chosen.currentFolder;

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kFileChooserInterface, "SaveFile");
    // The title of the platform's own save dialog, in the user's language.
    call << QString() << QCoreApplication::translate("QFileDialog", "Save As") << vardict;
    const PortalReply reply = AskPortal(bus, call, token, kDialogWait);
    if (!reply.answer || *reply.answer == PortalRequest::Answer::Failed) return {};
    if (*reply.answer == PortalRequest::Answer::Cancelled) return {PortalSaveAnswer::Kind::Cancelled, {}};
    const std::optional<std::string> path = ChosenSavePath(reply.results, options.defaultExt);
    if (!path) return {PortalSaveAnswer::Kind::Cancelled, {}};
    return {PortalSaveAnswer::Kind::Chosen, *path};
}

}  // namespace kwp::qt
