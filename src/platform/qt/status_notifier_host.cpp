/*
 * Tells when a status notifier host is registered with the session bus's StatusNotifierWatcher.
 * Ready() reads the watcher's IsStatusNotifierHostRegistered property synchronously, with a
 * bounded wait. The constructor subscribes to the watcher appearing on the bus and to its
 * host-registered signal, and each such event makes Changed() ask the same question
 * asynchronously. The first yes calls onReady, and done_ keeps any later answer or event from
 * calling it again.
 */
#include "status_notifier_host.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace kwp::qt {

namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr int kAskWait = 3000;

QDBusMessage HostRegisteredQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get");
    get << QString::fromLatin1(kWatcher) << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

// Yes only for a proper reply whose first argument, a variant, holds true; an error reply, a
// timeout or an empty argument list all count as no.
bool SaysYes(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace

StatusNotifierHost::StatusNotifierHost(QDBusConnection bus, std::function<void()> onReady)
    : bus_(std::move(bus)), onReady_(std::move(onReady)) {
    // A watcher that comes (or comes back), and a host that registers with it.
    auto* names = new QDBusServiceWatcher(QString::fromLatin1(kWatcher), bus_,
                                          QDBusServiceWatcher::WatchForRegistration, this);
    connect(names, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHost::Changed);
    bus_.connect(kWatcher, kWatcherPath, kWatcher, "StatusNotifierHostRegistered", this, SLOT(Changed()));
}

StatusNotifierHost::~StatusNotifierHost() {
    bus_.disconnect(kWatcher, kWatcherPath, kWatcher, "StatusNotifierHostRegistered", this, SLOT(Changed()));
}

bool StatusNotifierHost::Ready() {
    return SaysYes(bus_.call(HostRegisteredQuestion(), QDBus::Block, kAskWait));
}

void StatusNotifierHost::Changed() {
    if (done_) return;
    // Several events can leave several questions pending at once, so done_ is checked again when
    // each reply comes, and only the first yes counts.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(HostRegisteredQuestion(), kAskWait), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (done_ || !SaysYes(call->reply())) return;
        done_ = true;
        onReady_();
    });
}

}  // namespace kwp::qt
