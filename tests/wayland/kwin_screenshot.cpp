// The tests' eyes on a KWin desktop: KWin's screenshot service
// (org.kde.KWin.ScreenShot2), which admits this helper through a desktop
// entry the tests install (its Exec is this executable). Writes the active
// screen, or an area of it, in device pixels as a PPM (P6) or PNG file:
//   kwin_screenshot OUT [X Y W H] [--cursor]
// --cursor: with the pointer drawn in, as KWin shows it. Exit code 0 when
// written; 1 with a line on stderr otherwise.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusArgument>
#include <QImage>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace {

int Fail(const QString& why) {
  std::fprintf(stderr, "kwin_screenshot: %s\n", qPrintable(why));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const bool cursor = args.removeAll(QStringLiteral("--cursor")) > 0;
  if (args.size() != 1 && args.size() != 5) return Fail("usage: kwin_screenshot OUT [X Y W H] [--cursor]");

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Fail("no pipe");
  const QVariantMap options{{QStringLiteral("include-cursor"), cursor},
                            {QStringLiteral("native-resolution"), true}};
  QDBusMessage call = QDBusMessage::createMethodCall(
      "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
      args.size() == 5 ? "CaptureArea" : "CaptureActiveScreen");
  if (args.size() == 5)
    call << args[1].toInt() << args[2].toInt() << args[3].toUInt() << args[4].toUInt();
  call << options << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
  close(fds[1]);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
  call = QDBusMessage();  // its copy of the write end closes: the pipe ends with KWin's
  if (reply.type() != QDBusMessage::ReplyMessage) return Fail(reply.errorName() + ": " + reply.errorMessage());
  const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
  const int width = results.value("width").toInt(), height = results.value("height").toInt();
  const int stride = results.value("stride").toInt();
  const auto format = QImage::Format(results.value("format").toUInt());

  QByteArray data;
  char chunk[1 << 16];
  for (;;) {
    pollfd wanted{fds[0], POLLIN, 0};
    if (poll(&wanted, 1, 20000) <= 0) return Fail("no pixels within 20 s");
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got < 0) return Fail("cannot read the pixels");
    if (got == 0) break;
    data.append(chunk, got);
  }
  close(fds[0]);
  if (data.size() < qsizetype(stride) * height) return Fail("a short picture");
  const QImage image(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (!rgb.save(args[0], args[0].endsWith(".png") ? "PNG" : "PPM")) return Fail("cannot write " + args[0]);
  return 0;
}
