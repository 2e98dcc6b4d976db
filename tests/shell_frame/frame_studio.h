#pragma once
// A window with the main frame, its router in the page area, the overlay host and a
// FakeClock: the studio as the application root sets it up, with plain pages for the routes
// the tests stack.

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_logic.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/state/events.h"

namespace frametest {

class PlainPage : public Page {
 public:
  explicit PlainPage(const RouteArgs& args) : Page(args) {}
};

inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Events of the bus, in the order they arrived.
struct EventLog {
  Lifetime life;
  std::vector<TabChangeEvent> tabs;
  std::vector<MineWorksTabEvent> works;
  QStringList order;  // "tab" / "works"
  EventLog() {
    appEventBus().on<TabChangeEvent>(life, [this](const TabChangeEvent& e) {
      tabs.push_back(e);
      order << QStringLiteral("tab");
    });
    appEventBus().on<MineWorksTabEvent>(life, [this](const MineWorksTabEvent& e) {
      works.push_back(e);
      order << QStringLiteral("works");
    });
  }
};

struct Studio {
  FakeClock clock;
  std::unique_ptr<QWidget> window;
  DexPage* frame = nullptr;
  std::unique_ptr<Router> router;

  explicit Studio(bool started = true) {
    registry().clear();
    ModalTracker::instance().reset();
    setDarkTheme(false);
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    Units::setScale(Units::scaleFor(1200, 800));
    OverlayHost::install(window.get());
    frame = new DexPage(window.get());
    frame->setGeometry(0, 0, 1200, 800);
    RouteTable table;
    for (const char* name : {"/splash", "/guide", "/aiMusicCreate", "/paintList", "/paintCreate",
                             "/dexDetail", "/aiVideoList"})
      table.add(QString::fromLatin1(name), [](const RouteArgs& a) { return new PlainPage(a); });
    table.add("/nav", [](const RouteArgs& a) { return new NavPage(a); }, Transition::navFrame);
    router = std::make_unique<Router>(frame->pageArea(), std::move(table));
    setRouter(router.get());
    app()->state.isStarted.set(started);
    window->show();
  }
  ~Studio() {
    router.reset();
    flushDeletes();
    window.reset();
    flushDeletes();
    registry().clear();
    ModalTracker::instance().reset();
    setDarkTheme(false);
  }

  std::shared_ptr<AppLogic> app() const { return AppLogic::ensureRegistered(); }
  DexLogic& dex() const { return *frame->logic(); }
  NavPage* nav() const {
    for (const RouteInfo& r : router->stack())
      if (r.name == QLatin1String("/nav")) return dynamic_cast<NavPage*>(r.widget);
    return nullptr;
  }

  // Past any transition.
  void settle() {
    clock.advance(400);
    flushDeletes();
  }
  void push(const QString& name) {
    router->toNamed(name);
    settle();
  }
  // A sheet route; its close is waited for by nobody.
  void pushSheet() {
    router->pushModal([] {
      auto* sheet = new QWidget();
      sheet->resize(300, 200);
      return sheet;
    });
    settle();
  }
  // "/nav" at the bottom, as after the splash.
  void openNav() {
    push(QStringLiteral("/splash"));
    router->offAllNamed(QStringLiteral("/nav"));
    settle();
  }
};

}  // namespace frametest
