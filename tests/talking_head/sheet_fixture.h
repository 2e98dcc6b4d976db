#pragma once
// A shown 1200 x 800 window with its overlay host and a router ("/home", "/below") under a
// FakeClock, the toasts as they were shown, and the app's temporary folder in a fresh folder.
// step() moves fake time a frame at a time with the event loop turning between frames.

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/router.h"

class SheetFixture : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Fake time forward by `ms`, a frame at a time.
  void step(qint64 ms);
  // Fake time forward to `atMs` on the clock.
  void stepTo(qint64 atMs);
  // Frames until `done`, at most `limitMs` of fake time.
  bool stepUntil(const std::function<bool()>& done, qint64 limitMs = 10000);
  // Real time, with fake frames, for what a child process does (ffmpeg).
  bool settleUntil(const std::function<bool()>& done, int limitMs = 20000);
  // The named widget inside the window; nullptr when none.
  QWidget* find(const QString& name) const;
  void tap(QWidget* w);
  QString tempPath(const QString& name) const;

  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QTemporaryDir dir;
  QStringList toasts;
};
