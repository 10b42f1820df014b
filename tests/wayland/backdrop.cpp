// A desktop picture for a compositor that draws none (KWin without Plasma's
// shell): the given image full-screen, 1:1, in a window titled
// "kwpshot-test-backdrop" that the tests keep below every other window.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdio>

class Backdrop : public QWidget {
 public:
  explicit Backdrop(QImage image) : image_(std::move(image)) {
    setWindowTitle("kwpshot-test-backdrop");
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), image_);  // device pixels: the image carries the scale
  }

 private:
  QImage image_;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: backdrop IMAGE\n");
    return 2;
  }
  QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "backdrop: cannot read %s\n", argv[1]);
    return 1;
  }
  image.setDevicePixelRatio(app.devicePixelRatio());
  Backdrop window(image);
  window.showFullScreen();
  return app.exec();
}
