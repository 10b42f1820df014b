#pragma once
// System-wide hotkeys through KDE's own shortcut service (org.kde.kglobalaccel
// on the session bus; KWin runs it on Wayland). Plasma 5 offers the
// GlobalShortcuts portal but binds nothing through it; its shortcut service
// takes a combination at once and says whether it got it.
//  [x] register       doRegister and setShortcut under the component
//                     "kwpshot"; a combination another program holds comes
//                     back empty: a failed registration, no message
//  [x] pressed        the component's globalShortcutPressed delivers (id,
//                     that registration's hotkey message parameter)
//  [x] left behind    nothing: the shortcuts are session shortcuts, which KDE
//                     never writes to its shortcut file, and each is removed
//                     from the service on Unregister and when the program ends
//  [~] user's change  a key changed in System Settings holds until the
//                     program registers again (Save, or its next start)
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "display_services.h"

namespace kwp::qt {

class KGlobalAccelShortcuts : public QObject, public HotKeySource {
    Q_OBJECT
public:
    KGlobalAccelShortcuts(QDBusConnection bus, Deliver deliver);
    ~KGlobalAccelShortcuts() override;

    bool Register(int id, uint32_t systemModifiers, uint8_t virtualKey) override;
    void Unregister(int id) override;

    // KDE's shortcut service is on the bus.
    static bool Offered(QDBusConnection bus);

private slots:
    void Pressed(const QString& component, const QString& shortcut, qlonglong timestamp);

private:
    struct Registration {
        int id;
        QString action;
        uint32_t lParam;
    };
    bool ListenToComponent();
    void Remove(const QString& action);

    QDBusConnection bus_;
    Deliver deliver_;
    QString componentPath_;  // where globalShortcutPressed comes from; empty until known
    std::vector<Registration> registrations_;
};

// Whether KDE's shortcut service serves the hotkeys rather than the
// GlobalShortcuts portal: where the service is on the bus, unless the session
// is Plasma 6 or later (KDE_SESSION_VERSION) and offers the portal, which
// binds there. Plasma 5 offers the portal but binds nothing through it.
bool KdeShortcutServiceServes(bool serviceOffered, bool portalOffered, const char* kdeSessionVersion);

// The service's name for the action of a registration:
// "_k_session:hotkey-<id>" (a session shortcut, never written to disk).
QString KdeShortcutAction(int id);

}  // namespace kwp::qt
