#include "kde/kglobalaccel_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "core/hotkey_value.h"
#include "kde/kde_key_code.h"

namespace kwp::qt {

namespace {

constexpr char kService[] = "org.kde.kglobalaccel";
constexpr char kPath[] = "/kglobalaccel";
constexpr char kInterface[] = "org.kde.KGlobalAccel";
constexpr char kComponentInterface[] = "org.kde.kglobalaccel.Component";
constexpr char kComponent[] = "kwpshot";
// What System Settings shows for the program and its shortcut.
constexpr char kComponentName[] = "kwpshot";
constexpr char kActionName[] = "截图";
// The service answers at once; it never asks the user.
constexpr int kCallWait = 5000;
// setShortcut's flags: the action's program is running (its keys are
// grabbed), and the keys given are the ones wanted, not what the service
// remembers.
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;

QDBusMessage Call(QDBusConnection& bus, const char* method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QString::fromLatin1(method));
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallWait);
}

// actionId as the service takes it: component, action, and their names for people.
QStringList ActionId(const QString& action) {
    return {QString::fromLatin1(kComponent), action, QString::fromUtf8(kComponentName), QString::fromUtf8(kActionName)};
}

}  // namespace

KGlobalAccelShortcuts::KGlobalAccelShortcuts(QDBusConnection bus, Deliver deliver)
    : bus_(std::move(bus)), deliver_(std::move(deliver)) {
    qDBusRegisterMetaType<QList<int>>();
}

KGlobalAccelShortcuts::~KGlobalAccelShortcuts() {
    // Nothing of ours stays in KDE's shortcuts when the program ends.
    for (const Registration& r : registrations_) Remove(r.action);
}

bool KGlobalAccelShortcuts::Offered(QDBusConnection bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(QString::fromLatin1(kService));
    return reply.isValid() && reply.value();
}

bool KGlobalAccelShortcuts::Register(int id, uint32_t systemModifiers, uint8_t virtualKey) {
    const int key = KdeKeyCode(systemModifiers, virtualKey);
    if (key == 0) return false;
    for (const Registration& r : registrations_)
        if (r.id == id) return false;
    const QString action = KdeShortcutAction(id);
    const QStringList actionId = ActionId(action);
    if (Call(bus_, "doRegister", {actionId}).type() != QDBusMessage::ReplyMessage) return false;
    if (!ListenToComponent()) {
        Remove(action);
        return false;
    }
    const QDBusMessage reply = Call(bus_, "setShortcut",
                                    {actionId, QVariant::fromValue(QList<int>{key}), kSetPresent | kNoAutoloading});
    // The keys the action got: a key another component holds is left out.
    const QList<int> got =
        reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? qdbus_cast<QList<int>>(reply.arguments().first())
            : QList<int>();
    if (!got.contains(key)) {
        Remove(action);
        return false;
    }
    registrations_.push_back({id, action, core::HotKeyMessageParam(virtualKey, systemModifiers)});
    return true;
}

void KGlobalAccelShortcuts::Unregister(int id) {
    const auto it = std::find_if(registrations_.begin(), registrations_.end(),
                                 [id](const Registration& r) { return r.id == id; });
    if (it == registrations_.end()) return;
    Remove(it->action);
    registrations_.erase(it);
}

bool KGlobalAccelShortcuts::ListenToComponent() {
    if (!componentPath_.isEmpty()) return true;
    const QDBusMessage reply = Call(bus_, "getComponent", {QString::fromLatin1(kComponent)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QString path = qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
    if (path.isEmpty() || !bus_.connect(kService, path, kComponentInterface, "globalShortcutPressed", this,
                                        SLOT(Pressed(QString, QString, qlonglong))))
        return false;
    componentPath_ = path;
    return true;
}

void KGlobalAccelShortcuts::Remove(const QString& action) {
    // The action and its keys leave the service; with the component's last
    // action the component leaves too.
    Call(bus_, "unregister", {QString::fromLatin1(kComponent), action});
}

void KGlobalAccelShortcuts::Pressed(const QString& component, const QString& shortcut, qlonglong) {
    if (component != QLatin1String(kComponent)) return;
    for (const Registration& r : registrations_) {
        if (r.action != shortcut) continue;
        // Delivered from the event loop, like a posted hotkey message.
        QMetaObject::invokeMethod(
            this, [this, wParam = uint32_t(r.id), lParam = r.lParam] { deliver_(wParam, lParam); },
            Qt::QueuedConnection);
        return;
    }
}

bool KdeShortcutServiceServes(bool serviceOffered, bool portalOffered, const char* kdeSessionVersion) {
    if (!serviceOffered) return false;
    const int plasma = kdeSessionVersion ? std::atoi(kdeSessionVersion) : 0;
    return !(portalOffered && plasma >= 6);
}

QString KdeShortcutAction(int id) { return QStringLiteral("_k_session:hotkey-%1").arg(id); }

}  // namespace kwp::qt
