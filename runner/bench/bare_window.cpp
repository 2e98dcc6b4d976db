// A bare Qt window of the runner's size: prints the time from process start to its first paint
// and quits. scripts/bench-start runs it beside Tavrin as the floor of the start time.

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>

#include "tavrin/process_clock.h"

namespace {

class BareWindow final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0xF5, 0xF6, 0xF8));
    if (painted_) return;
    painted_ = true;
    std::printf("bare first paint %lld ms\n", tavrin::msSinceProcessStart());
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(1200, 800);
  window.show();
  return app.exec();
}
