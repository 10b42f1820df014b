// KWin's screenshot service at the primary output's current size, in the
// running KWin session: a raw copy (CaptureScreen into a pipe, every byte
// read into a plain buffer, no pointer, native resolution) next to the
// program's screen copy through the same service (kde/kwin_screen_copy: the
// pixels read straight into the snapshot's shared memory).
//
//   kwin_bench [RUNS]        the two in turns, RUNS of each (default 9)
//   kwin_bench RUNS raw      raw copies alone
//
// KWin must admit this program: a desktop entry whose Exec is this
// executable lists org.kde.KWin.ScreenShot2 under
// X-KDE-DBUS-Restricted-Interfaces. Each figure is the median of its runs, in
// milliseconds.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "kde/kwin_screen_copy.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One run's time in milliseconds, -1 when it failed.
double TimeMs(const std::function<bool()>& work) {
    const auto start = Clock::now();
    if (!work()) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One raw copy: the call, KWin's answer, then the pipe read to its end.
bool RawCopy(const QString& screen, std::vector<char>& into) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2",
                                                       "org.kde.KWin.ScreenShot2", "CaptureScreen");
    call << screen << QVariantMap{{"include-cursor", false}, {"native-resolution", true}}
         << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
    ::close(fds[1]);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    call = QDBusMessage();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "kwin_bench: %s\n", qPrintable(reply.errorMessage()));
        ::close(fds[0]);
        return false;
    }
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
    into.resize(size_t(results.value("stride").toUInt()) * results.value("height").toUInt());
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::read(fds[0], into.data() + done, into.size() - done);
        if (got <= 0) break;
        done += size_t(got);
    }
    ::close(fds[0]);
    return done == into.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect device(QPoint(0, 0), primary->size() * primary->devicePixelRatio());

    std::vector<char> buffer;
    if (!RawCopy(primary->name(), buffer)) return 1;  // KWin finds this program's entry once
    auto raw = [&] { return TimeMs([&] { return RawCopy(primary->name(), buffer); }); };
    std::vector<double> raws, programs;
    if (argc > 2 && std::string_view(argv[2]) == "raw") {
        for (int i = 0; i < runs; ++i) raws.push_back(raw());
        if (std::find(raws.begin(), raws.end(), -1.0) != raws.end()) return 1;
        std::printf("%dx%d  raw ScreenShot2 copy %8.2f ms\n", device.width(), device.height(), Median(raws));
        return 0;
    }
    kwp::qt::ScreenCopyProbe probe = kwp::qt::ProbeKWinScreenCopy(QDBusConnection::sessionBus());
    if (!probe.copy) {
        std::fprintf(stderr, "kwin_bench: %s\n", probe.declined.c_str());
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        raws.push_back(raw());
        programs.push_back(TimeMs([&] { return probe.copy->CopyScreen(device).Width() == device.width(); }));
    }
    if (std::find(raws.begin(), raws.end(), -1.0) != raws.end() ||
        std::find(programs.begin(), programs.end(), -1.0) != programs.end())
        return 1;
    std::printf("%dx%d  raw ScreenShot2 copy %8.2f ms; the program's KWin screen copy %8.2f ms (in turns)\n",
                device.width(), device.height(), Median(raws), Median(programs));
    return 0;
}
