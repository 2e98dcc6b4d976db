#pragma once
// Real-time event-loop pumping for tests whose work needs the Qt event loop (network replies,
// processes, worker results) while a FakeClock may stand still.

#include <functional>

// Runs the event loop until `done` holds or `limitMs` of real time have passed.
bool pumpUntil(const std::function<bool()>& done, int limitMs = 10000);
// Runs the event loop for `ms` of real time.
void pumpFor(int ms);
