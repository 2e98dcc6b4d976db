#pragma once
// Lets coroutines take turns: acquire() completes when every earlier holder has released.

#include <deque>

#include "app/core/task.h"

class AsyncQueue {
 public:
  Task<bool> acquire() {
    if (!busy_) {
      busy_ = true;
      return Task<bool>::ready(true);
    }
    waiting_.emplace_back();
    return waiting_.back().task();
  }
  void release() {
    if (waiting_.empty()) {
      busy_ = false;
      return;
    }
    Completer<void> next = waiting_.front();
    waiting_.pop_front();
    next.complete();  // the next holder runs now; the queue stays busy
  }
  bool isBusy() const { return busy_; }
  int waiting() const { return int(waiting_.size()); }

  // Releases the queue when it goes out of scope (also when a coroutine frame is destroyed).
  class Turn {
   public:
    explicit Turn(AsyncQueue& q) : q_(&q) {}
    Turn(const Turn&) = delete;
    ~Turn() { q_->release(); }

   private:
    AsyncQueue* q_;
  };

 private:
  bool busy_ = false;
  std::deque<Completer<void>> waiting_;
};
