#pragma once
// Counts the modal overlays that are open (dialogs of the overlay host and modal sheet routes
// of the router). The main frame's dialog-open flag is "count > 0". The count drops
// synchronously when a close starts, so work queued in the same turn sees it closed.

#include "app/core/obs.h"

class ModalTracker {
 public:
  static ModalTracker& instance();
  void shown() { count_.set(count_.get() + 1); }
  void closed() { count_.set(count_.get() > 0 ? count_.get() - 1 : 0); }
  int count() const { return count_.get(); }
  bool anyOpen() const { return count_.get() > 0; }
  // Told after every change of the count.
  void observe(Context owner, std::function<void()> fn) { count_.observe(owner, std::move(fn)); }
  void reset() { count_.set(0); }

 private:
  Obs<int> count_{0};
};
