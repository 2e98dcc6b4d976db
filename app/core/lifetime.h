#pragma once
// A lifetime holds destroy callbacks and runs them, newest first, when it is released or
// destroyed. Every subscription, timer and pending request belongs to one, so nothing
// outlives its owner and nobody disconnects by hand.

#include <functional>
#include <memory>
#include <vector>

class QObject;

class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { release(); }

  // Runs `fn` when this lifetime ends. Returns an id for `forget`.
  quint64 add(std::function<void()> fn);
  // Drops a callback without running it (its resource was released another way).
  void forget(quint64 id);
  // Runs every callback, newest first; the lifetime can be used again afterwards.
  void release();
  bool empty() const { return callbacks_.empty(); }

  // A flag that turns false when this lifetime is released, for callbacks that must check
  // whether their owner is still there.
  std::weak_ptr<void> token();

 private:
  std::vector<std::pair<quint64, std::function<void()>>> callbacks_;
  quint64 next_ = 1;
  std::shared_ptr<int> token_;
};

// The lifetime tied to a QObject: released when the object is destroyed.
Lifetime& lifetimeOf(QObject* object);

// Where a subscription belongs: a Lifetime or a QObject (whose lifetime is used).
class Context {
 public:
  Context(Lifetime& lifetime) : lifetime_(&lifetime) {}  // NOLINT: implicit on purpose
  Context(QObject* object) : lifetime_(&lifetimeOf(object)) {}  // NOLINT
  Lifetime& lifetime() const { return *lifetime_; }

 private:
  Lifetime* lifetime_;
};
