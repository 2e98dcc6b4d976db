#pragma once
// Ending a session: clearSession forgets the token (memory and secure storage), resets the
// account and clears every key of the settings store; expireSession also marks the app as
// not started, removes the frame controller and restarts the interface 300 ms later. While
// that restart is due, a further expireSession does nothing.

#include "app/core/task.h"

Task<> clearSession();
Task<> expireSession();

inline constexpr int kRestartDelayMs = 300;
