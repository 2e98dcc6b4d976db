#pragma once
// Observable value: its current value (get), readers that are told of every change
// (observe), a forced notification without a change (refresh) and an in-place change of a
// list or record (mutate). Setting an equal value notifies nobody.

#include <concepts>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/lifetime.h"

// The listener list behind an observable; shared so that a listener's owner can outlive it.
class Listeners {
 public:
  using Fn = std::function<void()>;
  // Adds `fn` for as long as `owner` lives.
  void add(Context owner, Fn fn);
  void notify() const;
  int size() const;

 private:
  struct Entry {
    quint64 id;
    std::shared_ptr<Fn> fn;
  };
  struct List {
    std::vector<Entry> entries;
    quint64 next = 1;
    mutable int notifying = 0;
    mutable bool dirty = false;
  };
  std::shared_ptr<List> list_ = std::make_shared<List>();
};

template <typename T>
class Obs {
 public:
  Obs() = default;
  Obs(T value) : value_(std::move(value)) {}  // NOLINT: reads like a plain field default
  Obs(const Obs&) = delete;
  Obs& operator=(const Obs&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }
  operator const T&() const { return value_; }  // NOLINT

  // Sets the value; notifies only when it changed.
  void set(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (value_ == value) return;
    }
    value_ = std::move(value);
    listeners_.notify();
  }
  Obs& operator=(T value) {
    set(std::move(value));
    return *this;
  }
  // Sets the value and notifies even when it is equal.
  void forceSet(T value) {
    value_ = std::move(value);
    listeners_.notify();
  }
  // Notifies without a change.
  void refresh() { listeners_.notify(); }
  // Changes the value in place (a list or record) and notifies.
  template <typename F>
  void mutate(F&& fn) {
    fn(value_);
    listeners_.notify();
  }
  // Changes the value in place and tells nobody: for a value whose readers pick it up at
  // their next rebuild anyway.
  template <typename F>
  void mutateQuietly(F&& fn) {
    fn(value_);
  }
  // Calls `fn` after every change for as long as `owner` lives.
  void observe(Context owner, std::function<void()> fn) { listeners_.add(owner, std::move(fn)); }
  int listenerCount() const { return listeners_.size(); }

 private:
  T value_{};
  Listeners listeners_;
};
