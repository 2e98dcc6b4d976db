/*
 * Keeps one listener list per event type and passes events through it as untyped pointers, which
 * the header's templates cast back to the type used as the key. The pointer refers to the caller's
 * event, so a listener must not keep it after returning.
 */
#include "app/core/event_bus.h"

#include <exception>
#include <unordered_map>

#include "app/core/callbacks.h"
#include "app/core/log.h"
#include "app/core/type_name.h"

struct EventBus::Impl {
  std::unordered_map<std::type_index, Callbacks<const void*>> channels;
};

EventBus::EventBus() : d(std::make_unique<Impl>()) {}
EventBus::~EventBus() = default;

void EventBus::fireErased(std::type_index type, const void* event) {
  auto it = d->channels.find(type);
  // Firing a type without subscribers creates no map entry.
  if (it == d->channels.end()) return;
  // Copy the handle: a listener may subscribe to a new type and rehash the map.
  Callbacks<const void*> listeners = it->second;
  listeners.notify(event);
}

void EventBus::onErased(const std::type_info& type, Context owner,
                        std::function<void(const void*)> fn, const QString& prefix) {
  const QString logPrefix = prefix.isEmpty() ? typeName(type) : prefix;
  // The first subscription to a type creates its list. Exceptions are caught inside this wrapper,
  // before they can reach notify() and cut off the listeners that follow.
  d->channels[std::type_index(type)].add(owner, [fn = std::move(fn), logPrefix](const void* event) {
    try {
      fn(event);
    } catch (const std::exception& e) {
      log(logPrefix, " error ", e.what());
    } catch (...) {
      log(logPrefix, " error unknown");
    }
  });
}

int EventBus::listenerCountErased(std::type_index type) const {
  auto it = d->channels.find(type);
  return it == d->channels.end() ? 0 : it->second.size();
}

EventBus& appEventBus() {
  static EventBus* bus = new EventBus();  // lives for the whole process
  return *bus;
}
