/*
 * Drives a Router inside a Studio and checks the stack, the push results, the controllers'
 * lifetimes and the transition frames. Each router test builds its own Studio, which resets the
 * counters, the registry and the modal count, so no state carries over from one test to the next.
 * Time moves only through the FakeClock: settle() advances 400 ms, past the 260 ms transitions,
 * and then runs the deferred deletes. An expectation placed before settle() therefore sees a push
 * or close that has just started, and one placed after it sees the routes at rest. The
 * RouteArgTest cases need no router and read arguments straight from a map.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/core/log.h"
#include "app/core/task.h"
#include "tests/core/route_harness.h"

using namespace harness;

namespace {

// Travels in the route arguments as a shared pointer, so an argument can be present and still hold
// null; CreateLogic has to check for both.
struct ModuleInfo {
  QString id;
};
using ModuleInfoPtr = std::shared_ptr<ModuleInfo>;

// The starting values double as evidence: "none" and 0 still standing after a push show that
// onInit left before it took the record or fetched.
struct CreateState {
  QString moduleId = "none";
  int fetches = 0;
};

// A creation screen: needs module_info, fetches after 200 ms.
class CreateLogic : public Logic {
 public:
  CreateState state;
  void onInit() override {
    // A wrong-typed value throws here, before any state changes, so neither the abort below nor
    // the fetch is reached. A missing one gives an empty optional.
    const std::optional<ModuleInfoPtr> info = routeArg<ModuleInfoPtr>("module_info");
    if (!info || !*info) {
      // Leaving before the base onInit means that ready is never scheduled for a screen that is
      // already on its way out.
      abortStart();
      return;
    }
    state.moduleId = (*info)->id;
    fetch();
    Logic::onInit();
  }
  Task<> fetch() {
    // A local of the coroutine, so the guard is held across the wait and let go only when the
    // fetch ends.
    auto self = guard();
    // Shorter than the 400 ms of settle(), so one settle after a push is enough to see the fetch
    // counted.
    co_await delay(200);
    ++state.fetches;
    update();
  }
};

class CreatePage : public Page {
 public:
  explicit CreatePage(const RouteArgs& a) : Page(a) {
    logic = putLogic(std::make_shared<CreateLogic>());
  }
  std::shared_ptr<CreateLogic> logic;
};

// The table's builder keeps the bare pointer to built, so the vector must outlive the router; the
// tests declare it before their Studio for that reason. QPointer entries turn null when the router
// deletes a page, while their count still tells how many pages were built.
RouteTable createRoutes(std::vector<QPointer<CreatePage>>* built) {
  RouteTable t;
  t.add("/create", [built](const RouteArgs& a) {
    auto* p = new CreatePage(a);
    built->push_back(p);
    return p;
  });
  t.add("/slide", [](const RouteArgs& a) { return new PlainPage(a); }, Transition::slideUp);
  return t;
}

// Takes the task by value, so the coroutine owns it while it waits. The two pointers are written
// only after the task completes, and must still be valid then.
Task<> awaitInto(Task<QVariant> task, QVariant* out, bool* done) {
  *out = co_await task;
  *done = true;
}

TEST(RouterTest, PushCompletesWithTheResultOfBack) {
  Studio s;
  s.router->toNamed("/home");
  QVariant result;
  bool done = false;
  // The push stays pending while "/detail" is open; awaitInto returns to the test at its first
  // wait and finishes later, from inside back().
  awaitInto(s.router->toNamed("/detail", {{"id", 7}}), &result, &done);
  EXPECT_EQ(s.router->currentRouteName(), "/detail");
  EXPECT_EQ(s.router->currentArgs().value("id").toInt(), 7);
  s.settle();
  s.router->back(QString("picked"));
  EXPECT_TRUE(done);  // as soon as the close starts
  EXPECT_EQ(result.toString(), "picked");
  EXPECT_EQ(s.router->currentRouteName(), "/home");
  s.settle();
  EXPECT_EQ(s.router->stack().size(), 1);

  s.router->back("ignored");  // never the bottom route
  EXPECT_EQ(s.router->stackNames(), QStringList{"/home"});
}

TEST(RouterTest, PushingTheRouteOnTopDoesNothing) {
  Studio s;
  s.router->toNamed("/home");
  s.router->toNamed("/list");
  s.settle();
  const RouteId top = s.router->top().id;
  const int built = int(s.lists.size());
  // The three calls share one signature, which is what lets a single list hold pointers to them.
  for (auto push : {&Router::toNamed, &Router::offNamed, &Router::offAllNamed}) {
    // Calls through get() because unique_ptr has no ->* operator. The arguments differ from those
    // of the open "/list", so the route's name alone decides that it is already on top.
    Task<QVariant> t = (s.router.get()->*push)("/list", RouteArgs{{"other", 1}});
    EXPECT_TRUE(t.isDone());
    EXPECT_FALSE(t.result().isValid());
  }
  EXPECT_EQ(int(s.lists.size()), built);
  EXPECT_EQ(s.router->top().id, top);
  EXPECT_EQ(s.router->stackNames(), (QStringList{"/home", "/list"}));

  // An unknown name likewise completes at once and leaves the stack as it was, so a caller
  // awaiting it does not hang.
  Task<QVariant> unknown = s.router->toNamed("/nowhere");
  EXPECT_TRUE(unknown.isDone());
  EXPECT_EQ(s.router->stackNames(), (QStringList{"/home", "/list"}));
}

TEST(RouterTest, OffReplacesAndUntilPops) {
  Studio s;
  QStringList events;
  Lifetime owner;
  // The inner lambda copies kind, since the outer call's parameter is gone by the time an event
  // arrives; events is captured by reference and filled in call order. An empty second name leaves
  // a trailing space, as in "push /home ".
  auto record = [&](const char* kind) {
    return [&events, kind](const RouteInfo& r, const RouteInfo& p) {
      events << QString("%1 %2 %3").arg(kind, r.name, p.name);
    };
  };
  s.router->observer().onDidPush(owner, record("push"));
  s.router->observer().onDidPop(owner, record("pop"));
  s.router->observer().onDidReplace(owner, record("replace"));
  s.router->observer().onDidRemove(owner, record("remove"));

  s.router->toNamed("/home");
  s.router->toNamed("/detail");
  // Starts with a valid value, so an invalid one afterwards proves that the replaced push really
  // delivered an empty result.
  QVariant replacedResult = "unset";
  bool replacedDone = false;
  awaitInto(s.router->toNamed("/chat"), &replacedResult, &replacedDone);
  s.settle();
  // The replaced route's push completes right away, before "/list" has finished entering.
  s.router->offNamed("/list");
  EXPECT_TRUE(replacedDone);
  EXPECT_FALSE(replacedResult.isValid());
  s.settle();
  EXPECT_EQ(s.router->stackNames(), (QStringList{"/home", "/detail", "/list"}));
  EXPECT_EQ(s.router->stack().size(), 3);  // "/chat" is gone once "/list" has entered

  // Pops from the top until the test holds: "/list" goes, then "/detail", and "/home" stays.
  s.router->until([](const RouteInfo& r) { return r.name == "/home"; });
  s.settle();
  EXPECT_EQ(s.router->stackNames(), QStringList{"/home"});
  // Only "/list" has a ListLogic here; the closing of "/detail" is not counted because PlainLogic
  // reports nothing.
  EXPECT_EQ(counters().closes, 1);
  EXPECT_EQ(events, (QStringList{"push /home ", "push /detail /home", "push /chat /detail",
                                 "replace /list /chat", "pop /list /detail",
                                 "pop /detail /home"}));
}

// A route built ahead: its controller runs before it is pushed, the push shows that page, and
// it then belongs to its route like any other; one never pushed goes with the router.
TEST(RouterTest, APreparedRouteStartsAheadAndItsPushShowsThatPage) {
  Studio s;
  s.router->toNamed("/home");
  s.settle();
  s.router->prepare("/list", {{"tab", 1}});
  ASSERT_EQ(s.lists.size(), 1u);
  const QPointer<ListPage> page = s.listPages.front();
  EXPECT_EQ(counters().starts, 1) << "started while built";
  EXPECT_TRUE(page->isHidden());
  EXPECT_EQ(s.router->stackNames(), QStringList{"/home"});
  // One full polling period of ListLogic, so exactly one poll is due.
  s.clock.advance(6000);
  EXPECT_EQ(counters().polls, 1) << "its timers run before the push";
  EXPECT_EQ(counters().readies, 0) << "ready only once it is on screen";

  s.router->toNamed("/detail");  // another route meanwhile: the prepared one waits
  s.settle();
  s.router->back();
  s.settle();
  s.router->toNamed("/list", {{"tab", 1}});
  s.settle();
  EXPECT_EQ(s.lists.size(), 1u) << "the prepared page, not another";
  EXPECT_EQ(s.router->top().widget, page.data());
  EXPECT_FALSE(page->isHidden());
  EXPECT_EQ(counters().readies, 1) << "ready after its push";
  // Later checks compare with this count, so only closes caused by the next back() matter.
  const int closes = counters().closes;
  s.router->back();
  s.settle();
  EXPECT_EQ(counters().closes, closes + 1) << "its controller goes with its route";
  EXPECT_TRUE(page.isNull());

  s.router->prepare("/list");
  // Holding the controller keeps it readable after the router has dropped the page and its
  // registration.
  const std::shared_ptr<ListLogic> unused = s.lists.back();
  // Destroyed ahead of the Studio; the Studio's own reset then finds an empty pointer and does
  // nothing.
  s.router.reset();
  flushDeletes();
  EXPECT_TRUE(unused->isClosed()) << "never pushed, it goes with the router";
}

TEST(RouterTest, SheetReturnsItsValueAndOwnsItsControllers) {
  Studio s;
  s.router->toNamed("/home");
  std::shared_ptr<PlainLogic> sheetLogic;
  QPointer<QWidget> sheet;
  QVariant result;
  bool done = false;
  awaitInto(s.router->pushModal([&] {
    // Registered while the builder runs, which ties the controller to the sheet's route: it is
    // closed and unregistered when that route is gone, without a putLogic call.
    sheetLogic = registry().put(std::make_shared<PlainLogic>(), "sheet");
    auto* w = new QWidget();
    w->setMinimumHeight(300);
    sheet = w;
    return w;
  }),
            &result, &done);
  EXPECT_EQ(ModalTracker::instance().count(), 1);
  EXPECT_EQ(s.router->currentRouteName(), "/home");  // unnamed routes have no name
  EXPECT_TRUE(s.router->top().modal);
  s.settle();
  // QRect::bottom() is top + height - 1, so a sheet flush with the 800 px area ends at 799.
  EXPECT_EQ(sheet->geometry().bottom(), s.host.height() - 1);  // at the bottom of the page area

  s.router->back(42);
  EXPECT_EQ(ModalTracker::instance().count(), 0);  // drops when the close starts
  EXPECT_TRUE(done);
  EXPECT_EQ(result.toInt(), 42);
  EXPECT_FALSE(sheetLogic->isClosed());  // still sliding away
  s.settle();
  EXPECT_TRUE(sheetLogic->isClosed());
  EXPECT_FALSE(registry().isRegistered<PlainLogic>("sheet"));
  EXPECT_TRUE(sheet.isNull());
}

TEST(RouterTest, CloseAllPopsSheetsAndPagesDownToTheKeptRoute) {
  struct Case {
    const char* name;
    QStringList stack;  // "" is a sheet
    QStringList keep;
    QStringList left;
  };
  // In the second row the sheet and "/chat" are popped and "/list" stops the closing. In the last
  // row the test accepts neither route, yet "/home" stays because it is the bottom one.
  const Case cases[] = {
      {"sheet and page above the frame", {"/nav", "/detail", ""}, {}, {"/nav"}},
      {"a kept list stops it", {"/nav", "/list", "/chat", ""}, {"/list"}, {"/nav", "/list"}},
      {"a sheet right above the kept route goes", {"/nav", "/list", ""}, {"/list"},
       {"/nav", "/list"}},
      {"never the bottom route", {"/home", "/detail"}, {}, {"/home"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Studio s;
    std::vector<bool> sheetDone;
    for (const QString& name : c.stack) {
      if (name.isEmpty())
        s.router->pushModal([] { return new QWidget(); }).then([] {});
      else
        s.router->toNamed(name);
      s.settle();
    }
    QStringList looked;
    // Returning true keeps a route and ends the popping. A sheet has an empty name, which matches
    // neither "/nav" nor a keep list, so sheets always go.
    s.router->closeAll([&](const RouteInfo& r) {
      looked << r.name;
      return r.name == "/nav" || c.keep.contains(r.name);
    });
    // Checked before settling: the modal count drops when the closes start, not when the sheets
    // have slid away.
    EXPECT_EQ(ModalTracker::instance().count(), 0);
    s.settle();
    EXPECT_EQ(s.router->stackNames(), c.left);
    EXPECT_EQ(s.router->stack().size(), c.left.size());
  }
}

TEST(RouterTest, EscClosesADismissibleSheetButNeverAFixedOne) {
  Studio s;
  s.router->toNamed("/home");
  s.router->toNamed("/detail");
  s.settle();
  QTest::keyClick(&s.host, Qt::Key_Escape);  // a page without a back control leaves
  EXPECT_EQ(s.router->stackNames(), QStringList{"/home"});
  s.router->toNamed("/detail");
  s.settle();

  ModalOptions fixed;
  fixed.dismissible = false;
  QPointer<QWidget> fixedSheet;
  // The assignment yields the QPointer, which converts to the widget the router expects, so the
  // test can watch the sheet it hands over.
  s.router->pushModal([&] { return fixedSheet = new QWidget(); }, fixed);
  s.settle();
  QTest::keyClick(fixedSheet, Qt::Key_Escape);
  // Home, detail and the fixed sheet: Esc took nothing away.
  EXPECT_EQ(s.router->depth(), 3);

  QPointer<QWidget> sheet;
  bool done = false;
  QVariant result = "unset";
  // Opens above the fixed sheet, making the depth 4; Esc then closes this one alone and brings it
  // back to 3.
  awaitInto(s.router->pushModal([&] { return sheet = new QWidget(); }), &result, &done);
  s.settle();
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_TRUE(done);
  EXPECT_FALSE(result.isValid());
  EXPECT_EQ(s.router->depth(), 3);

  // A click on the mask closes a dismissible sheet; a click on the sheet does not.
  s.settle();
  QPointer<QWidget> tapped;
  s.router->pushModal([&] {
    auto* w = new QWidget();
    w->setMinimumHeight(200);
    return tapped = w;
  });
  s.settle();
  // The point is relative to the sheet itself, so this click lands inside it.
  QTest::mouseClick(tapped, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(s.router->depth(), 4);
  // The same point relative to the parent is its top left corner, far above a 200 px sheet resting
  // at the bottom, so the click hits the mask.
  QTest::mouseClick(tapped->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(s.router->depth(), 3);
}

TEST(RouterTest, CreationScreenWithoutModuleInfoGoesBackAtOnce) {
  std::vector<QPointer<CreatePage>> built;
  Studio s(createRoutes(&built));
  s.router->toNamed("/home");
  Task<QVariant> t = s.router->toNamed("/create");
  // onInit runs while the page is built, so its abort has already ended the push when toNamed
  // returns.
  EXPECT_TRUE(t.isDone());
  EXPECT_EQ(s.router->stackNames(), QStringList{"/home"});
  ASSERT_EQ(built.size(), 1u);
  // Taken before settle(), which deletes the page and would leave built[0] null; the shared
  // pointer keeps the controller readable.
  auto logic = built[0]->logic;
  EXPECT_TRUE(logic->isClosed());
  EXPECT_FALSE(logic->isReadyScheduled());  // the base start did not run
  s.settle();
  EXPECT_EQ(logic->state.fetches, 0);  // nothing fetched

  s.router->toNamed("/create", {{"module_info", QVariant::fromValue(
                                                    std::make_shared<ModuleInfo>(ModuleInfo{"m7"}))}});
  s.settle();
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[1]->logic->state.moduleId, "m7");
  EXPECT_EQ(built[1]->logic->state.fetches, 1);
}

TEST(RouterTest, WrongTypedRouteArgumentIsLoggedAndTheScreenKeepsItsDefaults) {
  std::vector<QPointer<CreatePage>> built;
  Studio s(createRoutes(&built));
  LogCapture logs;
  s.router->toNamed("/home");
  s.router->toNamed("/create", {{"module_info", QString("not a record")}});
  s.settle();
  EXPECT_EQ(s.router->stackNames(), (QStringList{"/home", "/create"}));  // no crash, no exit
  ASSERT_EQ(built.size(), 1u);
  auto logic = built[0]->logic;
  // The throw out of onInit is caught and logged: the controller counts as started, but the base
  // start was skipped and ready was not scheduled.
  EXPECT_TRUE(logic->isStarted());
  EXPECT_FALSE(logic->isReadyScheduled());
  EXPECT_EQ(logic->state.moduleId, "none");
  EXPECT_EQ(logic->state.fetches, 0);
  // Matches only up to the opening bracket, leaving open how the inner type's name is spelled.
  EXPECT_TRUE(logs.contains("CreateLogic onInit error route argument module_info: expected "
                            "std::shared_ptr<"))
      << logs.lines().join("\n").toStdString();
}

TEST(RouteArgTest, CastsStrictlyButAcceptsAnyWholeNumberWidth) {
  const RouteArgs args{{"int", 3},
                       {"long", qint64(1) << 40},
                       {"small long", qint64(12)},
                       {"double", 2.5},
                       {"text", QString("x")},
                       {"null", QVariant()},
                       {"map", QVariantMap{{"a", 1}}}};
  EXPECT_EQ(routeArg<int>(args, "int"), 3);
  // The width of the stored integer does not matter, only whether its value fits: 12 does, while
  // 2^40 is beyond a 32-bit int and throws below.
  EXPECT_EQ(routeArg<int>(args, "small long"), 12);
  EXPECT_EQ(routeArg<qint64>(args, "long"), qint64(1) << 40);
  // Whole numbers widen to double, but 2.5 is refused as an int rather than cut to 2.
  EXPECT_EQ(routeArg<double>(args, "int"), 3.0);
  EXPECT_EQ(routeArg<QString>(args, "text"), "x");
  EXPECT_EQ(routeArg<QVariantMap>(args, "map")->value("a").toInt(), 1);
  EXPECT_EQ(routeArg<QString>(args, "missing"), std::nullopt);
  // A key that is present with a null value reads as absent and does not throw.
  EXPECT_EQ(routeArg<QString>(args, "null"), std::nullopt);
  EXPECT_THROW(routeArg<int>(args, "long"), RouteArgCastError);  // does not fit
  EXPECT_THROW(routeArg<int>(args, "double"), RouteArgCastError);
  EXPECT_THROW(routeArg<int>(args, "text"), RouteArgCastError);
  // QVariant itself would turn 3 into "3"; the strict cast refuses.
  EXPECT_THROW(routeArg<QString>(args, "int"), RouteArgCastError);
  EXPECT_THROW(routeArg<QVariantMap>(args, "text"), RouteArgCastError);
}

// A page that opens without a wrong-typed argument reads it as absent and says so in the log.
TEST(RouteArgTest, OrLoggedReadsAWrongTypeAsAbsentAndLogsIt) {
  const RouteArgs args{{"text", QString("x")}, {"int", 3}};
  LogCapture logs;
  EXPECT_EQ(routeArgOrLogged<QString>(args, "text", "Page text"), "x");
  EXPECT_EQ(routeArgOrLogged<QString>(args, "missing", "Page missing"), std::nullopt);
  // Checked before the wrong-typed read: a missing argument is ordinary and leaves no log line.
  EXPECT_TRUE(logs.lines().isEmpty());
  EXPECT_EQ(routeArgOrLogged<QString>(args, "int", "Page int"), std::nullopt);
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_TRUE(logs.lines()[0].startsWith("Page int error route argument int: expected QString"))
      << logs.lines()[0].toStdString();
}

// Expected frames of the main frame's transition, worked out by hand: frame ticks every
// 16 ms, so after 64 ms the route's linear value is 64/260 (128 ms: 128/260). Each cubic
// Bézier was solved for its parameter with Cardano's formula in Python (cmath) and its y
// evaluated there; flipped(t) = 1 - f(1 - t).
//   nav(64/260)  = 0.6591398239322812   -> opacity; dy = -0.25 * (1 - 0.65914) = -0.0852150440169297
//   pop at 128 ms: value 1 - 128/260, flipped nav = 1 - nav(128/260) = 0.06124632881513126
//   covered, forwards at 64 ms (linear): dx = -(64/260) / 3 = -0.08205128205128205
//   covered, backwards at 64 ms: value 1 - 64/260 through the flipped Cubic(0.35, 0.91, 0.33, 0.97)
//     = 1 - cubic(64/260) = 0.38321778851874255; dx = -0.12773926283958084
TEST(RouterTest, MainFrameFadesInSlidingDownAndSlidesLeftWhileCovered) {
  Studio s;
  s.router->toNamed("/nav");
  const RouteId nav = s.router->top().id;
  RouteFrame f = s.router->frameOf(nav);
  EXPECT_DOUBLE_EQ(f.opacity, 0);
  EXPECT_DOUBLE_EQ(f.dy, -0.25);  // a quarter of its height above its place

  s.clock.advance(64);
  f = s.router->frameOf(nav);
  EXPECT_NEAR(f.opacity, 0.6591398239322812, 1e-9);
  EXPECT_NEAR(f.dy, -0.0852150440169297, 1e-9);
  QWidget* navPage = s.router->top().widget;
  // Offsets are fractions of the page size: -0.0852 * 800 px is -68.17, rounded to -68.
  EXPECT_EQ(navPage->pos(), QPoint(0, qRound(-0.0852150440169297 * 800)));
  s.settle();
  f = s.router->frameOf(nav);
  EXPECT_DOUBLE_EQ(f.opacity, 1);
  EXPECT_DOUBLE_EQ(f.dy, 0);

  s.router->toNamed("/chat");
  s.clock.advance(64);
  EXPECT_NEAR(s.router->frameOf(nav).dx, -0.08205128205128205, 1e-9);
  // Sideways the fraction applies to the 400 px width: -0.08205 * 400 is -32.82, rounded to -33.
  EXPECT_EQ(navPage->pos(), QPoint(qRound(-0.08205128205128205 * 400), 0));
  s.settle();
  EXPECT_NEAR(s.router->frameOf(nav).dx, -1.0 / 3, 1e-12);
  EXPECT_TRUE(navPage->isHidden());  // covered by a page at rest

  s.router->back();
  // The covered page is shown again as soon as the close starts, since it slides back into view
  // beneath the leaving one.
  EXPECT_FALSE(navPage->isHidden());
  s.clock.advance(64);
  EXPECT_NEAR(s.router->frameOf(nav).dx, -0.12773926283958084, 1e-9);
  s.settle();
  EXPECT_DOUBLE_EQ(s.router->frameOf(nav).dx, 0);
}

TEST(RouterTest, MainFrameLeavesAlongTheFlippedCurve) {
  Studio s;
  s.router->toNamed("/home");
  s.router->toNamed("/nav");
  // Kept before the close: top() names "/home" once back() is called, but the leaving route still
  // has a frame under its id until its transition ends.
  const RouteId nav = s.router->top().id;
  s.settle();
  s.router->back();
  s.clock.advance(128);
  EXPECT_NEAR(s.router->frameOf(nav).opacity, 0.06124632881513126, 1e-9);
  EXPECT_NEAR(s.router->frameOf(nav).dy, -0.25 * (1 - 0.06124632881513126), 1e-9);
  s.settle();
  EXPECT_FALSE(s.router->hasRoute(nav));
}

TEST(RouterTest, FadeAndSlideUpAreLinear) {
  std::vector<QPointer<CreatePage>> built;
  Studio s(createRoutes(&built));
  s.router->toNamed("/home");
  s.router->toNamed("/detail");  // the default transition: fade
  const RouteId fade = s.router->top().id;
  s.clock.advance(128);
  EXPECT_NEAR(s.router->frameOf(fade).opacity, 128.0 / 260, 1e-12);
  s.settle();
  s.router->toNamed("/slide");
  const RouteId slide = s.router->top().id;
  s.clock.advance(64);
  // The page starts one full height below its place and closes the gap evenly: after 64 of 260 ms
  // about 0.754 of the height is left.
  EXPECT_NEAR(s.router->frameOf(slide).dy, 1 - 64.0 / 260, 1e-12);
  EXPECT_DOUBLE_EQ(s.router->frameOf(slide).opacity, 1);
}

TEST(RouterTest, TransitionHookTellsPushAndPopFrameByFrame) {
  Studio s;
  struct Told {
    bool push;
    QString route;
    QString below;
    double value;
    bool started;
    bool ended;
  };
  std::vector<Told> told;
  Lifetime life;
  s.router->observer().onTransition(life, [&](const RouteTransition& t) {
    told.push_back({t.push, t.route.name, t.below.name, t.value, t.started, t.ended});
  });
  s.router->toNamed("/home");  // no transition: nothing told
  EXPECT_TRUE(told.empty());
  s.router->toNamed("/detail");
  // Pushed while "/detail" is still entering, so both run during the same settle; the loop below
  // then shows that no report names the sheet.
  s.router->pushModal([] { return new QWidget; });  // sheets are not told
  s.settle();
  ASSERT_GE(told.size(), 3u);
  EXPECT_TRUE(told.front().started && told.front().push);
  EXPECT_EQ(told.front().route, "/detail");
  EXPECT_EQ(told.front().below, "/home");
  EXPECT_DOUBLE_EQ(told.front().value, 0);
  EXPECT_TRUE(told.back().ended);
  EXPECT_DOUBLE_EQ(told.back().value, 1);
  // On a push the value only rises, from 0 at the start to 1 at the end.
  for (size_t i = 1; i < told.size(); ++i) {
    EXPECT_EQ(told[i].route, "/detail") << i;
    EXPECT_GE(told[i].value, told[i - 1].value) << i;
  }
  s.router->back();  // the sheet
  s.settle();
  // Drops what was told so far, so that front() is the first report of the page's own pop.
  told.clear();
  s.router->back();
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(told.front().started);
  EXPECT_FALSE(told.front().push);
  EXPECT_EQ(told.front().below, "/home");
  s.settle();
  EXPECT_TRUE(told.back().ended);
  // A pop runs the same value backwards, so it ends at 0.
  EXPECT_DOUBLE_EQ(told.back().value, 0);
  EXPECT_EQ(s.router->stackNames(), QStringList{"/home"});
}

}  // namespace
