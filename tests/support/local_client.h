#pragma once
// The back-end client pointed at an in-process local back end, and the app-wide state the
// client and the screens share, cleared around each test.

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <functional>
#include <string>

#include "tests/backend/local_backend.h"

class FakeClock;
class RefreshList;

namespace testsupport {

// How the tests log in: with a token the back end issued and checks (the fixture stores it),
// or not at all (the back end checks no token; the secure storage answers every call with
// nothing, so the token store finds none).
enum class Login { token, none };

// Starts `backend`, points the client at it (its address as the API base, the settings
// reloaded) and clears the app-wide state: no registered logic, no open modal, the light
// theme, empty prefs, the default hooks and a fresh client. Fails when the back end does not
// start or the settings lack the signing material.
::testing::AssertionResult connectClient(localbackend::LocalBackend& backend, Login login = Login::token);

// The app-wide state cleared, `backend` stopped, the client's address forgotten and the
// secure storage channel gone.
void disconnectClient(localbackend::LocalBackend& backend);

// The requests to `path` that have been answered.
size_t answeredCount(const localbackend::LocalBackend& backend, const std::string& path);
// Waits (in real time) until `path` has `count` answered requests, then lets the last answer
// reach the client.
bool waitAnswered(const localbackend::LocalBackend& backend, const std::string& path, size_t count,
                  int limitMs = 10000);

// The canned profile with these credits and phone fields, answered from now on.
void serveProfile(localbackend::LocalBackend& backend, const QString& credits, const QString& showPhone,
                  int verifyPhone);

// Fake time forward a frame at a time for `ms`, with the event loop turning between frames.
void stepFrames(FakeClock& clock, int ms);

// Runs the event loop until `done` holds (false after `limitMs` of real time), moving the fake
// clock a frame at a time but never more than a second ahead of the real time spent: a real
// request's time-outs on the fake clock (5 s to connect) then cannot fire while the request
// is still on its way, however slowly a loaded machine turns the loop. `eachTurn` runs before
// each look at `done`.
bool settleInRealTime(FakeClock& clock, const std::function<bool()>& done, int limitMs = 10000,
                      const std::function<void()>& eachTurn = {});

// A hand's pull past the list's header, let go, then frames stepped until the refresh it began
// has ended; `said` is the header's text then, before it hides. `meanwhile` runs once the pull
// is let go. Fails (fatally, for ASSERT_NO_FATAL_FAILURE) when no refresh began or it never ended.
void pullToRefresh(RefreshList& list, FakeClock& clock, QString* said, int limitMs = 5000,
                   const std::function<void()>& meanwhile = {});

}  // namespace testsupport
