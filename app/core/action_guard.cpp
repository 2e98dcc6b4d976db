/*
 * Guard and hold share one state object, so either may go first and leave the other valid. A start
 * sets the running flag and hands out the hold; releasing that hold clears the flag, reports false
 * and then completes the waiting callers.
 */
#include "app/core/action_guard.h"

#include <utility>
#include <vector>

struct ActionGuard::Hold::State {
  bool running = false;
  std::function<void(bool)> changed;
  std::vector<Completer<void>> waiting;  // whenIdle() callers of the run going
};

ActionGuard::Hold::Hold(Hold&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

ActionGuard::Hold& ActionGuard::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

ActionGuard::Hold::~Hold() { release(); }

void ActionGuard::Hold::release() {
  // Emptying the member first makes a second release, or the destructor after it, do nothing, even
  // when changed() calls back in.
  std::shared_ptr<State> state = std::exchange(state_, nullptr);
  if (!state) return;
  state->running = false;
  if (state->changed) state->changed(false);
  // A waiter may start the next run at once: it gets a guard that is free.
  std::vector<Completer<void>> waiting = std::exchange(state->waiting, {});
  // The list was moved out, so callers waiting on a newly started run join a fresh one.
  for (Completer<void>& w : waiting) w.complete();
}

ActionGuard::ActionGuard(std::function<void(bool)> changed)
    : state_(std::make_shared<Hold::State>()) {
  state_->changed = std::move(changed);
}

ActionGuard::~ActionGuard() { state_->changed = nullptr; }

ActionGuard::Hold ActionGuard::tryStart() {
  if (state_->running) return Hold();
  state_->running = true;
  if (state_->changed) state_->changed(true);
  return Hold(state_);
}

bool ActionGuard::isRunning() const { return state_->running; }

Task<> ActionGuard::whenIdle() const {
  if (!state_->running) co_return;
  Completer<void> ended;
  state_->waiting.push_back(ended);
  co_await ended.task();
}
