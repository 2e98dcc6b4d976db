#pragma once
// co_await nextSignal(obj, &Class::signal): resumes on the next emission with its arguments,
// or with nullopt when the object is destroyed first.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <optional>
#include <tuple>

#include "app/core/task.h"

template <typename Obj, typename... Args>
Task<std::optional<std::tuple<std::decay_t<Args>...>>> nextSignal(Obj* object,
                                                                   void (Obj::*signal)(Args...)) {
  using Result = std::optional<std::tuple<std::decay_t<Args>...>>;
  Completer<Result> done;
  auto* guard = new QObject();
  QObject::connect(object, signal, guard, [guard, done](Args... args) mutable {
    guard->deleteLater();
    done.complete(Result(std::in_place, args...));
  });
  QObject::connect(object, &QObject::destroyed, guard, [guard, done]() mutable {
    guard->deleteLater();
    done.complete(Result());
  });
  return done.task();
}
