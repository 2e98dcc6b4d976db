#pragma once
// Real-time event-loop pumping for tests whose work needs the Qt event loop (network replies,
// processes, worker results) while a FakeClock may stand still.

#include <gtest/gtest.h>

#include <QtCore/QtGlobal>
#include <functional>
#include <optional>

#include "app/core/task.h"

class QAbstractButton;

// Runs the event loop until `done` holds or `limitMs` of real time have passed.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 10000);
// Runs the event loop for `ms` of real time.
void pumpFor(int ms);

// Posts a left click on `button` behind whatever waits in the event queue, as a user's click
// arrives, and runs the event loop until the button's clicked handler has run: the real
// milliseconds that took, or nothing when it did not within `limitMs`.
std::optional<qint64> msToAnswerAClick(QAbstractButton* button, int limitMs = 10000);

// Runs the event loop until `task` is done; its result, or a default value (and a failure)
// when it did not finish in time.
template <typename T>
T waitFor(Task<T> task, int limitMs = 10000) {
  EXPECT_TRUE(pumpUntil([&] { return task.isDone(); }, limitMs)) << "task did not finish in time";
  return task.isDone() ? task.result() : T();
}
inline void waitFor(Task<> task, int limitMs = 10000) {
  EXPECT_TRUE(pumpUntil([&] { return task.isDone(); }, limitMs)) << "task did not finish in time";
}
