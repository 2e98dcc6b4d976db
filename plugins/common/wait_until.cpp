/*
 * Polls a condition from a timer on the event loop until it holds or the time limit has passed.
 */
#include "common/wait_until.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

namespace tavrin::plugins {

void waitUntil(QObject* context, std::function<bool()> done, int limitMs,
               std::function<void(bool met)> then) {
  // Here the callback runs before waitUntil returns.
  if (done()) {
    then(true);
    return;
  }
  // As a child of context, the timer and the callbacks it holds go with it.
  auto* timer = new QTimer(context);
  timer->setInterval(5);
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, started, limitMs, done = std::move(done), then = std::move(then)] {
                     // Tested before the time, so a condition first met on the last tick still
                     // counts.
                     const bool met = done();
                     if (!met && started->elapsed() < limitMs) return;
                     timer->stop();
                     timer->deleteLater();
                     then(met);
                   });
  timer->start();
}

}  // namespace tavrin::plugins
