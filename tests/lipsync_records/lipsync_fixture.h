#pragma once
// The in-process local back end with the client pointed at it, a FakeClock stepped a frame at a
// time, at most a second ahead of real time, while replies arrive, a 1200 x 800 window with a
// router whose pages record what they were opened with, a file picker that answers `nextPick`,
// and the busy indicator, the loading overlay and the warnings as they happened.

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
#include "tests/backend/local_backend.h"
#include "tests/paint_shared/qt_print.h"

struct OpenedRoute {
  QString route;
  RouteArgs args;
  bool loadingUp = false;  // the loading overlay was still up when the page was built
};

class LipSyncFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
  // A JPEG of that size outside the app's temporary folder (the user's own file).
  QString userPicture(int width, int height);
  // The JPEG files in `dir`, by name.
  static QStringList jpegsIn(const QString& dir);
  QString cacheDir() const;
  QString customDir() const;

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QTemporaryDir dir;
  QString nextPick;  // empty: the user cancels
  int picks = 0;
  bool busyUp = false;
  bool loadingUp = false;
  std::vector<OpenedRoute> opened;
};

QByteArray jpegOf(int width, int height);
