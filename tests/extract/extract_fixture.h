#pragma once
// The in-process local back end with the client pointed at it, a FakeClock that stands still
// while replies arrive in real time, an app temporary folder of the test's own, the overlay
// host (toasts and warning texts recorded), a fake file selector and a 1200 x 800 window.

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/state/works_records.h"
#include "tests/backend/local_backend.h"

class ExtractFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Advances the clock frame by frame for `ms`, running the event loop in between.
  void settle(int ms = 100);
  // Runs the event loop until `done` holds, stepping the clock a frame at a time, at most a
  // second ahead of real time (testsupport::settleInRealTime).
  bool settleUntil(const std::function<bool()>& done, int limitMs = 20000);
  // Runs the event loop (the clock standing still) until `done` holds.
  bool pumpTill(const std::function<bool()>& done, int limitMs = 20000);
  // Modal dialogs open now (the overlay host's count).
  int modalsOpen() const;
  int busyShown() const;
  // A lavfi video with a tone in the test's temporary folder (or `dir`).
  QString makeClip(const QString& name, double seconds, const QString& dir = QString());
  QString tempPath(const QString& name) const;

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  QTemporaryDir root;
  QString tempDir;
  QStringList toasts;
  QStringList warnings;
  // What the file dialog answers: a path, or "" for a cancel.
  QString pickAnswer;
};

ModuleInfo extractModule(const QString& type);
