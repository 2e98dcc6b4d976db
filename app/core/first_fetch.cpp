/*
 * Turns an exception from a fetch into a log line and a false result, optionally after a delay.
 * Fetches without a result are wrapped to yield true and sent through the bool overload, so errors
 * are handled in one place. Parameters are taken by value because a suspended coroutine can
 * outlive its caller's arguments.
 */
#include "app/core/first_fetch.h"

#include <exception>

#include "app/core/json.h"
#include "app/core/log.h"

namespace {

void logFetchError(const QString& prefix, const QString& fetchName, const char* what) {
  log(prefix, " ", fetchName, " error ", what);
}

}  // namespace

Task<bool> guardedFetch(QString prefix, QString fetchName, std::function<Task<bool>()> fetch) {
  try {
    // Awaiting inside the try matters: an error raised after `fetch` suspends surfaces only when
    // this await resumes.
    co_return co_await fetch();
  } catch (const JsonTypeError& e) {
    logFetchError(prefix, fetchName, e.what());
  } catch (const std::exception& e) {
    logFetchError(prefix, fetchName, e.what());
  } catch (...) {
    logFetchError(prefix, fetchName, "unknown error");
  }
  co_return false;
}

Task<bool> guardedFetch(QString prefix, QString fetchName, std::function<Task<>()> fetch) {
  // The declared type makes the call below select the bool overload instead of this one.
  std::function<Task<bool>()> asBool = [fetch = std::move(fetch)]() -> Task<bool> {
    co_await fetch();
    co_return true;
  };
  const bool ok = co_await guardedFetch(std::move(prefix), std::move(fetchName), std::move(asBool));
  co_return ok;
}

Task<bool> firstFetch(QString prefix, QString fetchName, int delayMs,
                      std::function<Task<bool>()> fetch) {
  // A delay of zero or less goes straight to the fetch.
  if (delayMs > 0) co_await delay(delayMs);
  co_return co_await guardedFetch(std::move(prefix), std::move(fetchName), std::move(fetch));
}

Task<bool> firstFetch(QString prefix, QString fetchName, int delayMs,
                      std::function<Task<>()> fetch) {
  if (delayMs > 0) co_await delay(delayMs);
  co_return co_await guardedFetch(std::move(prefix), std::move(fetchName), std::move(fetch));
}
