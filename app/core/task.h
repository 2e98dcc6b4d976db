#pragma once
// Task<T>: an eagerly started coroutine. Calling a Task-returning function runs it up to its
// first co_await; dropping the Task lets it run on ("start without waiting"); co_await waits
// for its result. All of it runs on the UI thread.
//
// Lifetime: a member coroutine of a Logic keeps its controller alive with
// `auto self = guard();`; a task that touches a widget holds a QPointer and checks it after
// every co_await.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

template <typename T = void>
class Task;

namespace taskdetail {

void reportUnobservedError(const std::exception_ptr& error);

struct StateBase {
  std::exception_ptr error;
  bool done = false;
  bool errorObserved = false;
  std::coroutine_handle<> waiter;
  std::vector<std::function<void()>> onDone;

  ~StateBase() {
    if (error && !errorObserved) reportUnobservedError(error);
  }
  std::coroutine_handle<> finish() {
    done = true;
    auto callbacks = std::move(onDone);
    for (auto& cb : callbacks) cb();
    if (waiter) return std::exchange(waiter, {});
    return std::noop_coroutine();
  }
};

template <typename T>
struct State : StateBase {
  std::optional<T> value;
};
template <>
struct State<void> : StateBase {};

template <typename T, typename Promise>
struct FinalAwaiter {
  bool await_ready() noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
    auto state = h.promise().state;  // keep the state past the frame
    h.destroy();
    return state->finish();
  }
  void await_resume() noexcept {}
};

template <typename T>
struct PromiseBase {
  std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
  std::suspend_never initial_suspend() noexcept { return {}; }
  void unhandled_exception() { state->error = std::current_exception(); }
};

}  // namespace taskdetail

template <typename T>
class Task {
 public:
  struct promise_type : taskdetail::PromiseBase<T> {
    Task get_return_object() { return Task(this->state); }
    auto final_suspend() noexcept { return taskdetail::FinalAwaiter<T, promise_type>{}; }
    template <typename U>
    void return_value(U&& v) {
      this->state->value.emplace(std::forward<U>(v));
    }
  };

  Task() = default;
  // An already finished task holding `value`.
  static Task ready(T value) {
    Task t(std::make_shared<taskdetail::State<T>>());
    t.state_->value.emplace(std::move(value));
    t.state_->done = true;
    return t;
  }

  bool isDone() const { return state_ && state_->done; }
  // The result of a finished task (rethrows its error).
  T& result() {
    if (state_->error) {
      state_->errorObserved = true;
      std::rethrow_exception(state_->error);
    }
    return *state_->value;
  }
  // Runs `fn` once the task has finished (at once when it has).
  void then(std::function<void()> fn) {
    if (isDone())
      fn();
    else
      state_->onDone.push_back(std::move(fn));
  }

  bool await_ready() const noexcept { return !state_ || state_->done; }
  void await_suspend(std::coroutine_handle<> h) { state_->waiter = h; }
  T await_resume() {
    if (state_->error) {
      state_->errorObserved = true;
      std::rethrow_exception(state_->error);
    }
    return std::move(*state_->value);
  }

 private:
  explicit Task(std::shared_ptr<taskdetail::State<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<taskdetail::State<T>> state_;
};

template <>
class Task<void> {
 public:
  struct promise_type : taskdetail::PromiseBase<void> {
    Task get_return_object() { return Task(this->state); }
    auto final_suspend() noexcept { return taskdetail::FinalAwaiter<void, promise_type>{}; }
    void return_void() {}
  };

  Task() = default;
  bool isDone() const { return !state_ || state_->done; }
  void result() {
    if (state_ && state_->error) {
      state_->errorObserved = true;
      std::rethrow_exception(state_->error);
    }
  }
  void then(std::function<void()> fn) {
    if (isDone())
      fn();
    else
      state_->onDone.push_back(std::move(fn));
  }

  bool await_ready() const noexcept { return !state_ || state_->done; }
  void await_suspend(std::coroutine_handle<> h) { state_->waiter = h; }
  void await_resume() { result(); }

 private:
  explicit Task(std::shared_ptr<taskdetail::State<void>> s) : state_(std::move(s)) {}
  std::shared_ptr<taskdetail::State<void>> state_;
};

// ---- Awaitables

// Completes after `ms` milliseconds on the clock in force.
// Awaiters have constructors on purpose: GCC 12 destroys an awaited aggregate temporary twice.
struct DelayAwaiter {
  explicit DelayAwaiter(int delayMs) : ms(delayMs) {}
  int ms;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}
};
inline DelayAwaiter delay(int ms) { return DelayAwaiter(ms); }

// A one-shot completion that plain callbacks can fulfil and a coroutine can await:
//   Completer<int> c; someApi([c](int v) mutable { c.complete(v); }); int v = co_await c.task();
template <typename T>
class Completer {
 public:
  Completer() : state_(std::make_shared<Shared>()) { state_->task = start(state_); }
  void complete(T value) {
    if (state_->completed) return;
    state_->completed = true;
    state_->value = std::move(value);
    if (auto h = std::exchange(state_->handle, {})) h.resume();
  }
  bool isCompleted() const { return state_->completed; }
  Task<T> task() const { return state_->task; }

 private:
  struct Shared {
    bool completed = false;
    std::optional<T> value;
    std::coroutine_handle<> handle;
    Task<T> task;
  };
  struct Wait {
    explicit Wait(std::shared_ptr<Shared> shared) : s(std::move(shared)) {}
    std::shared_ptr<Shared> s;
    bool await_ready() const noexcept { return s->completed; }
    void await_suspend(std::coroutine_handle<> h) { s->handle = h; }
    T await_resume() { return std::move(*s->value); }
  };
  static Task<T> start(std::shared_ptr<Shared> s) {
    // A completer that is never completed keeps this waiting frame until the process ends.
    Wait wait(s);
    T value = co_await wait;
    co_return value;
  }
  std::shared_ptr<Shared> state_;
};

template <>
class Completer<void> {
 public:
  Completer() : inner_() {}
  void complete() { inner_.complete(true); }
  bool isCompleted() const { return inner_.isCompleted(); }
  Task<bool> task() const { return inner_.task(); }

 private:
  Completer<bool> inner_;
};
