/*
 * Runs cleanup callbacks when their owner ends, and ties such an owner to a QObject through a
 * dynamic property.
 */
#include "app/core/lifetime.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>

quint64 Lifetime::add(std::function<void()> fn) {
  const quint64 id = next_++;
  callbacks_.emplace_back(id, std::move(fn));
  return id;
}

void Lifetime::forget(quint64 id) {
  for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
    if (it->first == id) {
      callbacks_.erase(it);
      return;
    }
  }
}

void Lifetime::release() {
  // Dropped before the callbacks run, so one that checks the token already finds it expired. A
  // later token() call makes a fresh one; old ones stay expired.
  token_.reset();
  // A callback may add to or release this lifetime again: take them out first.
  while (!callbacks_.empty()) {
    auto fn = std::move(callbacks_.back().second);
    callbacks_.pop_back();
    if (fn) fn();
  }
}

std::weak_ptr<void> Lifetime::token() {
  if (!token_) token_ = std::make_shared<int>(0);
  return token_;
}

namespace {

class LifetimeHolder final : public QObject {
 public:
  explicit LifetimeHolder(QObject* parent) : QObject(parent) {}
  Lifetime lifetime;
};

}  // namespace

Lifetime& lifetimeOf(QObject* object) {
  static const char* const kProperty = "_tavrin_lifetime";
  auto* holder = static_cast<LifetimeHolder*>(object->property(kProperty).value<QObject*>());
  if (!holder) {
    // As a child, the holder is deleted in the object's ~QObject, so callbacks must not touch
    // members of its derived class.
    holder = new LifetimeHolder(object);
    object->setProperty(kProperty, QVariant::fromValue<QObject*>(holder));
  }
  return holder->lifetime;
}
