/*
 * Logs task errors that nobody observed and resumes delayed coroutines from a timer.
 */
#include "app/core/task.h"

#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/log.h"

namespace taskdetail {

void reportUnobservedError(const std::exception_ptr& error) {
  // Rethrowing gives access to the exception; the caller is a destructor, so the catch-all must
  // stay.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log("Task error ", e.what());
  } catch (...) {
    log("Task error unknown");
  }
}

}  // namespace taskdetail

void DelayAwaiter::await_suspend(std::coroutine_handle<> h) {
  appClock().startTimer(ms, false, [h] { h.resume(); });
}
