#pragma once
// The app-wide broadcast bus: fire(event) hands the event, synchronously and in subscription
// order, to the listeners of its type that exist at that moment. Nothing is queued for later
// listeners. A listener that throws is logged as "<prefix> error <what>" and the others
// still run.

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "app/core/lifetime.h"

class EventBus {
 public:
  EventBus();
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  template <typename E>
  void fire(const E& event) {
    fireErased(typeid(E), &event);
  }

  // Listens to events of type E for as long as `owner` lives. `prefix` starts the log line of
  // a failing listener; by default it is the event type's name.
  template <typename E, typename F>
  void on(Context owner, F&& fn, const QString& prefix = QString()) {
    onErased(typeid(E), owner,
             [fn = std::forward<F>(fn)](const void* event) { fn(*static_cast<const E*>(event)); },
             prefix);
  }

  template <typename E>
  int listenerCount() const {
    return listenerCountErased(typeid(E));
  }

 private:
  void fireErased(std::type_index type, const void* event);
  void onErased(const std::type_info& type, Context owner, std::function<void(const void*)> fn,
                const QString& prefix);
  int listenerCountErased(std::type_index type) const;

  struct Impl;
  std::unique_ptr<Impl> d;
};

// The one bus of the run (made on first use).
EventBus& appEventBus();
