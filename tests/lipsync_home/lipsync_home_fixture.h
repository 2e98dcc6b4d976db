#pragma once
// The in-process local back end with the client pointed at it, a FakeClock stepped a frame at a
// time, at most a second ahead of real time, while replies arrive, a window whose router holds
// the real lip-sync home and create pages (fading in, so flights can run) over stand-ins for
// the routes they open, a file picker that answers `nextPick`, and the toasts, warnings,
// loading overlay and works-tab jumps as they happened.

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
#include "app/state/works_records.h"
#include "tests/backend/local_backend.h"
#include "tests/paint_shared/qt_print.h"

class LipSyncHomePage;
class LipSyncCreatePage;

struct StandInRoute {
  QString route;
  RouteArgs args;
};

class LipSyncHomeFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A derived fixture's own pages, added last (a name given replaces its stand-in).
  virtual void addRoutes(RouteTable&) {}
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
  // Steps the clock `ms` in frames, pumping events, and stops early when `stop` holds.
  void advance(int ms, const std::function<bool()>& stop = {});
  QString userPicture(int width, int height);
  static ModuleInfo lipSyncModule(const QString& from = QStringLiteral("create"));

  // Pushes the home with the module and waits until its first page is in.
  LipSyncHomePage* openHome(const QString& from = QStringLiteral("create"), bool waitForPage = true);
  // Pushes the create page for template `id` of the catalogue (or `args` as given).
  LipSyncCreatePage* openCreate(const RouteArgs& args);
  LipSyncCreatePage* openCreateOf(const QString& id, const QString& from = QStringLiteral("no-crop"),
                                  const QString& video = QString());
  // Waits until the create page's cost check and configuration are in.
  void waitLoaded();
  template <class P>
  P* top() const { return dynamic_cast<P*>(router->top().widget); }
  // What `path` sent: under way in the client or arrived at the server.
  int sent(const std::string& path) const;
  QStringList sentPages() const;

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QTemporaryDir dir;
  QString nextPick;
  int picks = 0;
  std::function<void()> onPick;  // as the picker opens
  bool loadingUp = false;
  QStringList toasts;
  QStringList warnings;
  std::vector<int> minePageTabs;
  std::vector<StandInRoute> opened;
  Lifetime lifetime;

 private:
  size_t configsBefore_ = 0;
  size_t creditsBefore_ = 0;
};
