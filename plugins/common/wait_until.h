#pragma once
#include <functional>

class QObject;

namespace tavrin::plugins {

// Runs `then(true)` once `done()` holds, or `then(false)` after `limitMs` at the latest, without blocking the
// event loop: the window system applies many window settings asynchronously, and callers
// rely on a call answering only after the window has taken its setting.
// Nothing runs when `context` is destroyed first.
void waitUntil(QObject* context, std::function<bool()> done, int limitMs,
               std::function<void(bool met)> then);

}  // namespace tavrin::plugins
