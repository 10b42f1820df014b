/*
 * Reads this program's screenshot permission from the portal permission store and watches the
 * store for changes. OwnPortalAppId works out the program's application id once from its cgroup.
 * Read makes a blocking Lookup of the "screenshot" table and entry, and PermissionOf picks the
 * program's part of the answer. StoreChanged passes on as Changed only the signals for that same
 * table and entry.
 */
#include "screenshot_permission.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QRegularExpression>

namespace kwp::qt {

namespace {

constexpr char kStoreService[] = "org.freedesktop.impl.portal.PermissionStore";
constexpr char kStorePath[] = "/org/freedesktop/impl/portal/PermissionStore";
constexpr char kStoreInterface[] = "org.freedesktop.impl.portal.PermissionStore";
constexpr char kTable[] = "screenshot";
constexpr int kLookupWaitMs = 2000;

using Entries = std::map<QString, QStringList>;

// Decodes the Lookup answer's map of application id to permission strings; a duplicate key keeps
// the last list read.
Entries EntriesOf(const QDBusArgument& argument) {
    Entries entries;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString app;
        QStringList permissions;
        argument.beginMapEntry();
        argument >> app >> permissions;
        argument.endMapEntry();
        entries[app] = permissions;
    }
    argument.endMap();
    return entries;
}

// "\x2d" escapes of a unit name back to their characters.
QString Unescaped(const QString& text) {
    // A backslash, "x" and two hex digits become one character, and i += 3 plus the loop's step
    // skips all four. A backslash with fewer than three characters after it, or without a valid
    // hex pair, is copied as it is.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1] == u'x') {
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

ScreenshotPermission PermissionOf(const Entries& entries, const QString& appId) {
    const auto entry = entries.find(appId);
    // Only the first permission string counts; a missing entry, an empty list or any other word
    // means Unset, so the desktop may still ask.
    if (entry == entries.end() || entry->second.isEmpty()) return ScreenshotPermission::Unset;
    const QString& first = entry->second.front();
    if (first == "yes") return ScreenshotPermission::Yes;
    if (first == "no") return ScreenshotPermission::No;
    return ScreenshotPermission::Unset;
}

QString PortalAppId(const QString& cgroupText) {
    // The cgroup v2 line: the unit the user's service manager runs the
    // process in is the first part after user@<uid>.service that is not a slice.
    for (const QString& line : cgroupText.split(u'\n')) {
        // Only the first "0::" line is looked at, because the loop returns on it. Example:
        // "0::/user.slice/user@<uid>.service/app.slice/app-gnome-org.example.Tool-1234.scope"
        // skips app.slice after the service. The regex then drops "gnome-" and "-1234.scope",
        // leaving "org.example.Tool".
        if (!line.startsWith(QStringLiteral("0::"))) continue;
        const QStringList parts = line.mid(3).split(u'/', Qt::SkipEmptyParts);
        qsizetype i = 0;
        while (i < parts.size() && !(parts[i].startsWith("user@") && parts[i].endsWith(".service"))) ++i;
        for (++i; i < parts.size() && parts[i].endsWith(".slice"); ++i) {
        }
        // The part after the slices must be an "app-" unit; anything else, or nothing at all,
        // gives "".
        if (i >= parts.size() || !parts[i].startsWith("app-")) return {};
        static const QRegularExpression unit(
            QStringLiteral("^app-(?:[[:alnum:]]+\\-)?(.+?\\..+?\\..+?)(?:[@\\-][[:alnum:]]*)?(?:-autostart)?"
                           "(?:\\.scope|\\.service|\\.slice)$"));
        const QRegularExpressionMatch match = unit.match(parts[i]);
        return match.hasMatch() ? Unescaped(match.captured(1)) : QString();
    }
    return {};
}

const QString& OwnPortalAppId() {
    static const QString id = [] {
        QFile file(QStringLiteral("/proc/self/cgroup"));
        // The file is read on the first call only; if it cannot be opened, the id stays "" for the
        // rest of the run.
        return file.open(QIODevice::ReadOnly) ? PortalAppId(QString::fromUtf8(file.readAll())) : QString();
    }();
    return id;
}

ScreenshotPermissionWatch::ScreenshotPermissionWatch(QDBusConnection bus, QString appId)
    : bus_(std::move(bus)), appId_(std::move(appId)) {
    // listening_ records whether the match was added, so the destructor removes only a
    // subscription that exists.
    listening_ = bus_.connect(kStoreService, kStorePath, kStoreInterface, "Changed", this,
                              SLOT(StoreChanged(QDBusMessage)));
}

ScreenshotPermissionWatch::~ScreenshotPermissionWatch() {
    if (listening_)
        bus_.disconnect(kStoreService, kStorePath, kStoreInterface, "Changed", this,
                        SLOT(StoreChanged(QDBusMessage)));
}

ScreenshotPermission ScreenshotPermissionWatch::Read() {
    QDBusMessage call = QDBusMessage::createMethodCall(kStoreService, kStorePath, kStoreInterface, "Lookup");
    // The table and the id are both "screenshot"; the answer's first argument holds the map of
    // application ids.
    call << QString::fromLatin1(kTable) << QString::fromLatin1(kTable);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kLookupWaitMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        // No entry yet is the store's "not found"; anything else, no store.
        return reply.errorName() == "org.freedesktop.portal.Error.NotFound" ? ScreenshotPermission::Unset
                                                                           : ScreenshotPermission::NoStore;
    // A reply without arguments, or whose first argument is not a D-Bus map, also counts as
    // NoStore.
    if (reply.arguments().isEmpty()) return ScreenshotPermission::NoStore;
    const QVariant first = reply.arguments().front();
    if (!first.canConvert<QDBusArgument>()) return ScreenshotPermission::NoStore;
    return PermissionOf(EntriesOf(first.value<QDBusArgument>()), appId_);
}

void ScreenshotPermissionWatch::StoreChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The first two arguments are the table and the id. Changed is emitted for any application's
    // change to that entry, not only this program's, and other tables and entries are ignored.
    if (arguments.size() >= 2 && arguments[0].toString() == kTable && arguments[1].toString() == kTable)
        emit Changed();
}

}  // namespace kwp::qt
