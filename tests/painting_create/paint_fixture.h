#pragma once
// The in-process local back end with the client pointed at it, a FakeClock that stands
// still while replies arrive in real time, a router over a 1200 x 800 window and a clean
// registry.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/router.h"
#include "tests/backend/local_backend.h"
#include "tests/support/pump.h"

class PaintFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Advances the clock frame by frame for `ms`, running the event loop in between.
  void settle(int ms = 300);
  // Waits (in real time) until `path` has received `count` requests that were answered.
  bool waitAnswered(const std::string& path, size_t count, int limitMs = 10000);
  size_t answered(const std::string& path) const;
  // Runs the event loop until `done` holds, stepping the clock a frame at a time, at most a
  // second ahead of real time (testsupport::settleInRealTime).
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
  void useWideLayout(bool wide);
  // Saves `w`'s picture as a PNG under the test output folder; returns its path.
  QString grabTo(QWidget* w, const QString& name);

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
};

// A solid picture of the given size, encoded as JPEG.
QByteArray jpegOfSize(int width, int height);
