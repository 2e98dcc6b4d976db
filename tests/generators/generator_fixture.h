#pragma once
// The in-process local back end with the client pointed at it, a FakeClock stepped a frame at a
// time, at most a second ahead of real time, while replies arrive, a window with a router whose
// pages record what they were opened with, a file picker that answers `nextPick`, and the
// loading overlay, warnings, toasts and works-tab jumps as they happened.

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/lifetime.h"
#include "app/core/route_args.h"
#include "app/core/router.h"
#include "app/features/generators/controllers/sora_members.h"
#include "tests/backend/local_backend.h"
#include "tests/paint_shared/qt_print.h"

class Page;

struct OpenedRoute {
  QString route;
  RouteArgs args;
};

class GeneratorFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
  void finish(Task<> task);
  // A JPEG of that size outside the app's temporary folder (the user's own file).
  QString userPicture(int width, int height);
  // A JPEG inside the app's temporary folder, as the page's own crop.
  QString ownPicture(int width, int height);

  // A family member on a module of `type`, registered, not loaded.
  template <class L>
  std::shared_ptr<L> member(const QString& type) {
    auto l = std::make_shared<L>();
    ModuleInfo m;
    m.type = type;
    m.from = QStringLiteral("create");
    l->state.moduleInfo = m;
    return l;
  }
  // The anime tab, configured from the back end.
  std::shared_ptr<AiVideoDuanjuAnimeLogic> configuredAnime();

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QTemporaryDir dir;
  QString nextPick;
  int picks = 0;
  int loadingShown = 0;
  bool loadingUp = false;
  QStringList toasts;
  QStringList warnings;
  std::vector<int> minePageTabs;
  std::vector<OpenedRoute> opened;
  // A route's real page instead of the recording one (nullptr: the recording one).
  std::function<Page*(const QString& route, const RouteArgs& args)> realPages;
  Lifetime lifetime;
};

QByteArray jpegOf(int width, int height);
