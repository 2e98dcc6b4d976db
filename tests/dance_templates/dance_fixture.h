#pragma once
// The in-process local back end with the client pointed at it, a FakeClock stepped a frame at
// a time while replies arrive in real time (held while a request or download is under way), a
// window whose router holds the template tab on a route of its own, the real entry page and
// pager over stand-in detail, examples and painting-list pages, a file picker that answers
// `nextPick`, a fake video player, and the toasts, warnings, loading overlay and works-tab jumps
// as they happened.

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/lifetime.h"
#include "app/core/route_args.h"
#include "app/core/router.h"
#include "app/media/video_trim_controller.h"
#include "app/state/works_records.h"
#include "tests/backend/local_backend.h"
#include "tests/paint_shared/qt_print.h"
#include "tests/support/fake_video_plugin.h"

class AiVideoShowPage;
class CustomDanceTab;
class DanceTemplateTab;
class DanceTemplatePagerPage;

inline const QString kDanceTabRoute = QStringLiteral("/danceTemplateTab");

struct DanceStandIn {
  QString route;
  RouteArgs args;
};

class DanceFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
  // Steps the clock `ms` in frames, pumping events.
  void advance(int ms);
  QString userPicture(int width, int height);
  static ModuleInfo danceModule();

  // Pushes the tab and waits until its configuration, cost and first page are in.
  DanceTemplateTab* openTab(bool waitLoaded = true);
  // Taps the card at `index` of an open tab and waits for the pager.
  DanceTemplatePagerPage* openPagerAt(DanceTemplateTab* tab, int index);
  // The pager over a list of `count` templates of the catalogue, opened on `index`.
  DanceTemplatePagerPage* openPagerOn(int count, int index, const RouteArgs& extra = {});
  template <class P>
  P* top() const { return dynamic_cast<P*>(router->top().widget); }
  // What `path` sent: under way in the client or arrived at the server.
  int sent(const std::string& path) const;
  QStringList sentPages() const;
  int livePlayers() const;
  void resizeWindow(int w, int h);

  // The dance show's entry with `args`, its opening tab built.
  AiVideoShowPage* openShow(const RouteArgs& args);
  // The entry opened on its custom tab (with `renew` as the repeat text when given), once the
  // tab's cost check and configuration are in; its trim sheet answers `trimLength` at once.
  CustomDanceTab* openCustom(const QString& renew = QString());
  void waitCustomLoaded(CustomDanceTab* tab, size_t configsBefore, size_t creditsBefore);
  // A clip of `seconds` at w x h and `fps`, made once per name in the fixture's folder
  // (outside the app's temporary folder: the user's own file).
  QString userClip(const QString& name, double seconds, int width = 160, int height = 120, int fps = 25);
  static ModuleInfo danceProModule();

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  std::unique_ptr<FakeVideoPlugin> video;
  QTemporaryDir dir;
  QString nextPick;
  int picks = 0;
  bool loadingUp = false;
  QStringList toasts;
  QStringList warnings;
  std::vector<int> minePageTabs;
  std::vector<DanceStandIn> opened;
  Lifetime lifetime;
  int trims = 0;
  TrimDuration trimLength = std::chrono::seconds(4);
};
