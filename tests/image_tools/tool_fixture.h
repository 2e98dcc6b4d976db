#pragma once
// The in-process local back end with the client pointed at it, a FakeClock that stands still
// while replies arrive in real time, the tool routes over a 1200 x 800 window, a work
// page that stays and records its arguments, and a file picker that answers `nextPick`.

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/route_args.h"
#include "app/core/router.h"
#include "app/state/works_records.h"
#include "tests/backend/local_backend.h"
#include "tests/paint_shared/qt_print.h"
#include "tests/support/pump.h"

class ToolFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the event loop until `done` holds, stepping the clock a frame at a time, at most a
  // second ahead of real time (testsupport::settleInRealTime).
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
  void settle(int ms = 300);
  // A JPEG of that size in the test's folder, what the picker answers next.
  QString pictureFile(int width, int height);
  size_t puts() const;
  ModuleInfo module(const char* type, const char* title = "") const;

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QTemporaryDir dir;
  QString nextPick;  // empty: the user cancels
  int picks = 0;
  std::vector<RouteArgs> detailArgs;  // each opening of "/aiToolDetail"
  QStringList toasts;
};

QByteArray jpegBytes(int width, int height);
