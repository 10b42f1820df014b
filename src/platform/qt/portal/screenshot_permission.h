#pragma once
// Whether the desktop will ask its user before it answers a screenshot
// request. The portal front end keeps the answer to its question "Allow
// Applications to Take Screenshots?" in the permission store (table and id
// "screenshot", per application id, "yes" or "no"); while the program's
// entry holds neither, a desktop whose back end wants the question (GNOME,
// KDE) shows it on the first request and writes the user's answer there.
// The program reads the entry before a request, and hears when it changes:
// from then on the request waits on the back end alone.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <map>

namespace kwp::qt {

// What the store holds for the program.
enum class ScreenshotPermission { Yes, No, Unset, NoStore };

// The entry of `appId` in a Lookup answer (application id -> permissions).
ScreenshotPermission PermissionOf(const std::map<QString, QStringList>& entries, const QString& appId);

// The application id the portal gives this process: "" unless the process
// runs in a desktop's systemd unit for an application with a reverse-DNS id
// ("app-gnome-org.example.Tool-1234.scope" -> "org.example.Tool"), read from
// the process's cgroup file text.
QString PortalAppId(const QString& cgroupText);

class ScreenshotPermissionWatch : public QObject {
    Q_OBJECT
public:
    // Listens for changes of the screenshot entry from now on.
    ScreenshotPermissionWatch(QDBusConnection bus, QString appId);
    ~ScreenshotPermissionWatch() override;

    // The store's entry for the program now (a short call; a store that is
    // not there or does not answer is NoStore).
    ScreenshotPermission Read();

signals:
    void Changed();

private slots:
    void StoreChanged(const QDBusMessage& message);

private:
    QDBusConnection bus_;
    QString appId_;
    bool listening_ = false;
};

// This process's application id for the portals (PortalAppId of
// /proc/self/cgroup), read once.
const QString& OwnPortalAppId();

}  // namespace kwp::qt
