#include "tests/support/pump.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>

namespace {

// A wait that sleeps between its looks: the loop handles what is pending, then sleeps until
// the next event or the tick, whichever comes first. A wait that spins instead takes a core
// from the studio, its back end and ffmpeg, which on a small machine makes every wait longer.
class PumpTick {
 public:
  PumpTick() {
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.start(kTickMs);
  }
  void turn() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

 private:
  // How often a condition that no event announces (another thread's flag) is looked at.
  static constexpr int kTickMs = 1;
  QTimer tick_;
};

}  // namespace

bool pumpUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  PumpTick tick;
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    tick.turn();
  }
  return true;
}

void pumpFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  PumpTick tick;
  while (timer.elapsed() < ms) tick.turn();
}

std::optional<qint64> msToAnswerAClick(QAbstractButton* button, int limitMs) {
  bool clicked = false;
  const QMetaObject::Connection seen =
      QObject::connect(button, &QAbstractButton::clicked, button, [&clicked] { clicked = true; });
  const QPointF at = QRectF(button->rect()).center();
  const QPointF global = button->mapToGlobal(at);
  QElapsedTimer timer;
  timer.start();
  QCoreApplication::postEvent(
      button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier));
  QCoreApplication::postEvent(
      button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                              Qt::NoModifier));
  const bool answered = pumpUntil([&] { return clicked; }, limitMs);
  const qint64 ms = timer.elapsed();
  QObject::disconnect(seen);
  if (!answered) return std::nullopt;
  return ms;
}
