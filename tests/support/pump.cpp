/*
 * Turns the Qt event loop in short slices of real time until a condition holds or the time is up.
 * The click measurement builds on the same loop: it queues a press and a release, then pumps until
 * the button reports the click.
 */
#include "tests/support/pump.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>

bool pumpUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The condition is looked at before the clock, so one that already holds succeeds even with a
    // limit of 0.
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
  return true;
}

void pumpFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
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
  // The handler writes to a local by reference, and after a time-out the queued click may still
  // arrive, so the connection must go before returning.
  QObject::disconnect(seen);
  if (!answered) return std::nullopt;
  return ms;
}
