#pragma once
// Runs a function on a worker thread and resumes the awaiting coroutine on the UI thread.

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <type_traits>

#include "app/core/task.h"

template <typename F, typename R = std::invoke_result_t<F>>
  requires(!std::is_void_v<R>)
Task<R> runOnWorker(F fn) {
  Completer<R> done;
  auto* watcher = new QFutureWatcher<R>();
  QObject::connect(watcher, &QFutureWatcher<R>::finished, watcher, [watcher, done]() mutable {
    R value = watcher->result();
    watcher->deleteLater();
    done.complete(std::move(value));
  });
  watcher->setFuture(QtConcurrent::run(std::move(fn)));
  return done.task();
}
