/*
 * Start does the work in a fixed order: it builds the request, connects the Response signal on the
 * path predicted from the bus's unique name and the token, and only then sends the call
 * asynchronously. A watcher on the call's reply either ends the request with the D-Bus error or
 * moves the listener to the path the reply names. Finish is the single exit for every outcome: it
 * sets finished_, drops the listener and hands the answer to `done`. AskPortal wraps all of this
 * in a local event loop that a timer also ends.
 */
#include "portal_request.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>

namespace kwp::qt {

namespace {
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
}  // namespace

// Example: unique name ":1.42" and token "kwpshot3" become "1.42", then "1_42", giving
// "/org/freedesktop/portal/desktop/request/1_42/kwpshot3".
QString PortalRequestPath(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName;
    if (sender.startsWith(u':')) sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QString::fromLatin1(kPortalPath) + "/request/" + sender + "/" + token;
}

// The counter is static and pre-incremented, so the first token is "kwpshot1" and no two calls in
// the process share one.
QString NextPortalToken() {
    static unsigned counter = 0;
    return QStringLiteral("kwpshot%1").arg(++counter);
}

PortalRequest::Answer PortalAnswer(uint response) {
    switch (response) {
        case 0: return PortalRequest::Answer::Ok;
        case 1: return PortalRequest::Answer::Cancelled;
        default: return PortalRequest::Answer::Failed;
    }
}

PortalRequest::PortalRequest(QDBusConnection bus, Done done) : bus_(std::move(bus)), done_(std::move(done)) {}

// Close is sent only while no answer has come and a listener is still set. It goes out
// asynchronously, so the destructor does not wait for the portal.
PortalRequest::~PortalRequest() {
    if (!finished_ && !path_.isEmpty()) {
        // Nobody waits for this answer any more: the portal may let go of it.
        bus_.asyncCall(QDBusMessage::createMethodCall(kPortalService, path_, kRequestInterface, "Close"));
    }
    StopListening();
}

std::unique_ptr<PortalRequest> PortalRequest::Start(QDBusConnection bus, const QDBusMessage& call,
                                                    const QString& token, Done done) {
    std::unique_ptr<PortalRequest> request(new PortalRequest(bus, std::move(done)));
    // If listening fails, `done` runs before Start returns, and the request comes back already
    // finished; the call is never sent.
    if (!request->Listen(PortalRequestPath(bus.baseService(), token))) {
        request->Finish(Answer::Failed, {{"error", QStringLiteral("Cannot listen on the session bus")}});
        return request;
    }
    // The watcher is the request's child, so destroying the request also destroys the watcher, and
    // its lambda never runs on a request that is gone.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request.get(),
                     [self = request.get()](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *w;
                         if (reply.isError()) {
                             self->Finish(Answer::Failed, {{"error", reply.error().message()}});
                             return;
                         }
                         const QString path = reply.value().path();
                         // Nothing moves when a Response already finished the request before the
                         // reply came, or when the portal used the predicted path.
                         if (!self->finished_ && path != self->path_) {
                             self->StopListening();
                             if (!self->Listen(path))
                                 self->Finish(Answer::Failed,
                                              {{"error", QStringLiteral("Cannot listen on the session bus")}});
                         }
                     });
    return request;
}

PortalReply AskPortal(QDBusConnection bus, const QDBusMessage& call, const QString& token,
                      std::chrono::milliseconds wait) {
    QEventLoop loop;
    PortalReply reply;
    // The callback captures `loop` and `reply` by reference; `request` is destroyed before
    // AskPortal returns, so the callback never outlives them.
    auto request = PortalRequest::Start(bus, call, token, [&](PortalRequest::Answer answer, const QVariantMap& r) {
        reply.answer = answer;
        reply.results = r;
        loop.quit();
    });
    // When Start has already finished, loop.quit ran before exec, and exec would then wait the
    // full `wait`; the check skips the loop.
    if (!reply.answer) {
        QTimer::singleShot(wait, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return reply;
}

bool PortalRequest::Listen(const QString& path) {
    if (!bus_.connect(kPortalService, path, kRequestInterface, "Response", this,
                      SLOT(Response(uint, QVariantMap))))
        return false;
    path_ = path;
    return true;
}

void PortalRequest::StopListening() {
    if (path_.isEmpty()) return;
    bus_.disconnect(kPortalService, path_, kRequestInterface, "Response", this, SLOT(Response(uint, QVariantMap)));
    path_.clear();
}

void PortalRequest::Response(uint response, const QVariantMap& results) {
    Finish(PortalAnswer(response), results);
}

// This guard makes `done` run at most once, even when a call error and a Response both arrive.
void PortalRequest::Finish(Answer answer, const QVariantMap& results) {
    if (finished_) return;
    finished_ = true;
    StopListening();
    // Moved out first: the listener may let go of this request.
    const Done done = std::move(done_);
    if (done) done(answer, results);
}

}  // namespace kwp::qt
