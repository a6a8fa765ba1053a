// The yardstick of the first-frame memory benchmark: a bare Qt window of the host's size that reports
// its first frame and its peak memory then, as the host does under DIZODU_TRACE_FIRST_FRAME.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>

#include "engine/peak_memory.h"

namespace {
class BareWindow final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (_told) return;
    _told = true;
    std::printf("first-frame peak-rss-kib=%ld\n", engine::peakResidentKiB());
    std::fflush(stdout);
  }

 private:
  bool _told = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  window.resize(1280, 720);
  window.show();
  return app.exec();
}
