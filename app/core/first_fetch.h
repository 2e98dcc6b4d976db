#pragma once
// The first fetch of a screen: after the screen's delay, the fetch runs inside a guard. A
// value of the wrong type (JsonTypeError) or any other error raised on the way is caught and
// logged as "<prefix> <fetchName> error <what>"; the fetch then ends and the state keeps its
// defaults, so the screen shows its empty form.
//
// The delay is not cancelled when the screen closes: an answer after the close writes into the
// closed controller, so `fetch` must keep its controller alive (capture `guard()`).

#include <QtCore/QString>
#include <functional>

#include "app/core/task.h"

// Yields what `fetch` yields (tab fetches: true on success), false when it raised.
Task<bool> firstFetch(QString prefix, QString fetchName, int delayMs,
                      std::function<Task<bool>()> fetch);
// For fetches without a result: yields true when it ran to its end, false when it raised.
Task<bool> firstFetch(QString prefix, QString fetchName, int delayMs,
                      std::function<Task<>()> fetch);

// The guard alone, for fetches that run again later (pull-to-refresh, a tab's reload).
Task<bool> guardedFetch(QString prefix, QString fetchName, std::function<Task<bool>()> fetch);
Task<bool> guardedFetch(QString prefix, QString fetchName, std::function<Task<>()> fetch);
