#pragma once
// One run of an action at a time. The press that starts an action (a submission, a payment, a
// deletion, an upload, a page opened after a request) takes the hold and keeps it until the
// work it started has ended; every press meanwhile (a double click, Enter held or repeated,
// Space) finds the guard taken and does nothing.
//
//   auto hold = submitting_.tryStart();
//   if (!hold) co_return;        // one already runs
//   ... co_await the request ...  // the hold goes with the coroutine, or hold.release()
//
// A hold outlives its guard safely (the controller may close while the request runs).
//
// A call that must not start the work twice but needs its outcome (a pager asking for the
// page a list is already loading) waits for the run instead:
//
//   if (!hold) { co_await loading_.whenIdle(); callback(state.items); co_return; }

#include <functional>
#include <memory>

#include "app/core/task.h"

class ActionGuard {
 public:
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    explicit operator bool() const { return state_ != nullptr; }
    // Ends the run before the hold goes out of scope (a retry may start from here).
    void release();

   private:
    friend class ActionGuard;
    struct State;
    explicit Hold(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // `changed` is told when a run starts (true) and ends (false): a busy flag to show.
  explicit ActionGuard(std::function<void(bool running)> changed = {});
  ~ActionGuard();  // a hold released later tells no one
  ActionGuard(const ActionGuard&) = delete;
  ActionGuard& operator=(const ActionGuard&) = delete;

  // A hold when no run holds the guard; an empty one while a run does.
  [[nodiscard]] Hold tryStart();
  bool isRunning() const;
  // Done when the run going now ends (at once when none runs).
  Task<> whenIdle() const;

 private:
  std::shared_ptr<Hold::State> state_;
};
