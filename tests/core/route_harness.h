#pragma once
// A small studio for router and registry tests: a page area, a route table of test pages, a
// FakeClock and a clean registry.

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/logic.h"
#include "app/core/modal_tracker.h"
#include "app/core/page.h"
#include "app/core/registry.h"
#include "app/core/router.h"

namespace harness {

struct PingEvent {
  int n = 0;
};

// What the test controllers report.
struct Counters {
  int constructed = 0;
  int starts = 0;
  int readies = 0;
  int closes = 0;
  int polls = 0;
  int pings = 0;
  int afterClose = 0;  // timer ticks or events that reached a closed controller
};
inline Counters& counters() {
  static Counters c;
  return c;
}

struct ListState {
  Obs<int> counter{0};
  QList<int> items;
};

// A list screen: polls every 6 s and listens to PingEvent, both owned by its lifetime.
class ListLogic : public Logic {
 public:
  ListState state;
  ListLogic() { ++counters().constructed; }
  void onInit() override {
    ++counters().starts;
    appClock().every(6000, lifetime(), [this] {
      ++counters().polls;
      if (isClosed()) ++counters().afterClose;
    });
    appEventBus().on<PingEvent>(lifetime(), [this](const PingEvent&) {
      ++counters().pings;
      if (isClosed()) ++counters().afterClose;
    });
    Logic::onInit();
  }
  void onReady() override { ++counters().readies; }
  void onClose() override { ++counters().closes; }
};

class ListPage : public Page {
 public:
  explicit ListPage(const RouteArgs& args, bool removesOwnLogic = true) : Page(args) {
    if (removesOwnLogic)
      logic = putLogic(std::make_shared<ListLogic>());
    else  // leaves it to the route, like the main frame's tab pages
      logic = registry().put<ListLogic>(std::make_shared<ListLogic>());
  }
  std::shared_ptr<ListLogic> logic;
};

class PlainLogic : public Logic {};

class PlainPage : public Page {
 public:
  explicit PlainPage(const RouteArgs& args) : Page(args) {
    logic = putLogic(std::make_shared<PlainLogic>());
  }
  std::shared_ptr<PlainLogic> logic;
};

inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct Studio {
  FakeClock clock;
  QWidget host;
  std::vector<std::shared_ptr<ListLogic>> lists;  // the controller each built list page got
  std::vector<QPointer<ListPage>> listPages;
  std::unique_ptr<Router> router;

  explicit Studio(RouteTable extra = RouteTable()) {
    counters() = Counters();
    registry().clear();
    ModalTracker::instance().reset();
    host.resize(400, 800);
    RouteTable table = std::move(extra);
    table.add("/list", [this](const RouteArgs& a) { return track(new ListPage(a)); })
        .add("/listByRoute", [this](const RouteArgs& a) { return track(new ListPage(a, false)); })
        .add("/detail", [](const RouteArgs& a) { return new PlainPage(a); })
        .add("/home", [](const RouteArgs& a) { return new PlainPage(a); }, Transition::none)
        .add("/nav", [](const RouteArgs& a) { return new PlainPage(a); }, Transition::navFrame)
        .add("/chat", [](const RouteArgs& a) { return new PlainPage(a); });
    router = std::make_unique<Router>(&host, std::move(table));
    setRouter(router.get());
  }
  ~Studio() {
    router.reset();
    flushDeletes();
    registry().clear();
  }
  Page* track(ListPage* page) {
    lists.push_back(page->logic);
    listPages.push_back(page);
    return page;
  }
  // Past any transition.
  void settle() {
    clock.advance(400);
    flushDeletes();
  }
};

}  // namespace harness
