#pragma once
// Whether the desktop's tray can show a status notifier icon (the tray of a
// Wayland desktop): the StatusNotifierWatcher is on the session bus and a
// host (a panel's tray) is registered with it. Qt decides once per process,
// when its first tray icon is made, whether icons are status notifiers; one
// made while there is no host never reaches a tray that comes later. The
// icon is therefore made only once this says so.
#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace kwp::qt {

class StatusNotifierHost : public QObject {
    Q_OBJECT
public:
    // `onReady` is called once, from the event loop, when a host is there;
    // never when one was there already at construction (see Ready()).
    StatusNotifierHost(QDBusConnection bus, std::function<void()> onReady);
    ~StatusNotifierHost() override;

    // Asks the watcher now (bounded).
    bool Ready();

private slots:
    void Changed();

private:
    QDBusConnection bus_;
    std::function<void()> onReady_;
    bool done_ = false;
};

}  // namespace kwp::qt
