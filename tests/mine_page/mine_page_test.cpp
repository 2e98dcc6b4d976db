// The mine tab: the account card and credits pill from the profile, the five works sub-tabs
// with their embedded lists, the frame's tab events and the initial sub-tab.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/backend/token_store.h"
#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/mine_logic.h"
#include "app/features/account/mine_page.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_logic.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/shell/route_name_page.h"
#include "app/shell/theme.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/mine_page/mine_window.h"
#include "tests/support/contrast.h"
#include "tests/support/local_client.h"

namespace {

// deleteLater() leaves an object alive until its deferred delete event is handled. Sending those
// events here makes old pages go at a known point, before their successors are built or the
// fixture is taken down.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A list page as a works feature would register it: it records the arguments it was built with.
class FakeListPage : public Page {
 public:
  // A copy of the arguments is kept so that a test can see what the mine page passed to an
  // embedded list.
  explicit FakeListPage(const RouteArgs& args) : Page(args), built(args) {}
  RouteArgs built;
};

// Holds the signed-in client, a window with a router, and the mine page under test, which stands
// on its own outside the router's window. The page fetches through the local back end while its
// animations run on the fake clock, so tests use settle() for frames and waitFor() or pumpUntil()
// for answers.
class MinePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    // The account requests need a signed-in user, so a token issued by this back end is stored
    // before a page is built.
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    makeMineWindow(window_, router_);
    router_->toNamed(QStringLiteral("/home"));
    settle();
  }

  // Users go before what they use: the page, then the router, then the window its pages live in.
  // The deferred deletes are flushed in between so that no page outlives its parent, and the back
  // end is disconnected last.
  void TearDown() override {
    page_.reset();
    router_.reset();
    flushDeletes();
    window_.reset();
    flushDeletes();
    // The global pointer still names the router destroyed above and must not reach the next test.
    setRouter(nullptr);
    testsupport::disconnectClient(backend_);
  }

  // The returned pointer is owned by the fixture and is valid until the next call of open() or the
  // end of the test.
  MinePage* open(int initial = 0, const RouteArgs& args = {}, const RouteTable* routes = nullptr) {
    // The old page goes first: its controller must not be the one the new page finds.
    page_.reset();
    flushDeletes();
    // A plain reset(new ...) on its own would construct the new page first and delete the old one
    // afterwards; the separate reset above prevents that overlap.
    page_.reset(new MinePage(initial, args, routes));
    page_->resize(1000, 800);
    page_->show();
    return page_.get();
  }

  // Steps the fake clock frame by frame, by default long enough for a tab or route animation to
  // end, and then removes the pages that were closed on the way.
  void settle(int ms = 400) {
    testsupport::stepFrames(clock_, ms);
    flushDeletes();
  }

  // The profile the back end answers from now on.
  void serveProfile(const QString& credits, const QString& showPhone, int verifyPhone) {
    testsupport::serveProfile(backend_, credits, showPhone, verifyPhone);
  }

  std::shared_ptr<AppLogic> app() const { return AppLogic::ensureRegistered(); }

  // Declared first, so it is created before the other members and destroyed after them; timers
  // they start find a clock for their whole life.
  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<MinePage> page_;
};

TEST_F(MinePageTest, TheAccountCardAndThePillFollowTheProfile) {
  MinePage* page = open();
  // Before any profile: no phone yet, the title is the prefix alone.
  EXPECT_EQ(page->accountCard()->title(), tr_("mine_account_title_prefix"));
  EXPECT_EQ(page->creditsPill()->credits(), "0");
  EXPECT_EQ(page->appBar()->titleText(), tr_("mine_appbar_title"));

  // A verify value of 1 marks a visitor and outranks the phone number, which stays the same in the
  // first two rows.
  struct Case {
    const char* name;
    const char* credits;
    const char* phone;
    int verify;
    QString title;
  };
  const Case cases[] = {
      {"phone account", "520", "138****8000", 0, tr_("mine_account_title_prefix") + "138****8000"},
      {"visitor, whatever the phone", "30", "138****8000", 1, tr_("mine_account_visitor")},
      {"no phone", "0", "", 0, tr_("mine_account_title_prefix")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serveProfile(c.credits, c.phone, c.verify);
    // The answer has been applied when the wait returns, so title and pill can be read without
    // stepping frames.
    waitFor(app()->fetchAccountProfile());
    EXPECT_EQ(page->accountCard()->title(), c.title);
    EXPECT_EQ(page->creditsPill()->credits(), c.credits);
  }

  // A credits change updates the pill alone.
  const int rebuilds = page->rebuilds();
  app()->updateAccountInfo(QStringLiteral("77"));
  EXPECT_EQ(page->creditsPill()->credits(), "77");
  EXPECT_EQ(page->rebuilds(), rebuilds);
}

TEST_F(MinePageTest, TheCardAndTheGearOpenTheSettings) {
  MinePage* page = open();
  // The casts give the list one common type; the two buttons are of different classes, from which
  // none could be deduced.
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(page->accountCard()),
                                  static_cast<QAbstractButton*>(page->settingsButton())}) {
    router_->toNamed(QStringLiteral("/home"));
    // Clears the settings page that the first button opened, so the second one starts from a stack
    // that holds just /home.
    router_->offAllNamed(QStringLiteral("/home"));
    settle();
    button->click();
    settle();
    EXPECT_EQ(router_->currentRouteName(), "/setting");
  }
}

TEST_F(MinePageTest, FiveSubTabsWithTheirListsOrTheEmptyView) {
  // The table covers three situations: the painting list has a page of its own, the video list is
  // registered with the route-name page, and the other three are missing. All but the first have
  // to end in the empty view.
  RouteTable routes;
  routes.add("/paintList", [](const RouteArgs& a) -> Page* { return new FakeListPage(a); })
      .add("/aiVideoList", routeNamePageFactory("/aiVideoList"));
  MinePage* page = open(0, {}, &routes);
  const QStringList titles{tr_("mine_tabbar_video"), tr_("mine_tabbar_paint"),
                           tr_("mine_tabbar_music"), tr_("mine_tabbar_aitool"),
                           tr_("mine_tabbar_favorite")};
  EXPECT_EQ(page->tabBar()->titles(), titles);
  const QList<CategoryItem>& tabs = page->logic()->state.tabs;
  ASSERT_EQ(tabs.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tabs[i].index, i);
    EXPECT_EQ(tabs[i].categoryId, QString::number(i));
  }

  // A route that still opens the route-name page shows the empty view.
  EXPECT_NE(dynamic_cast<EmptyView*>(page->subTabBody(0)), nullptr);
  EXPECT_EQ(page->subTabBody(1), nullptr) << "built when first shown";

  // A tap on the painting tab: the page follows once the tab animation has come to rest.
  const QRect tab = page->tabBar()->tabRect(1);
  QTest::mouseClick(page->tabBar(), Qt::LeftButton, {}, tab.center());
  // The controller takes the new index at the click, while the page controller is checked after
  // settle(), because it moves when the animation is over.
  EXPECT_EQ(page->logic()->state.tabController->index(), 1);
  settle();
  EXPECT_EQ(page->logic()->state.pageController->page.get(), 1);
  EXPECT_EQ(page->shownSubTab(), 1);
  auto* list = dynamic_cast<FakeListPage*>(page->subTabBody(1));
  ASSERT_NE(list, nullptr) << "the route's own page, embedded";
  EXPECT_EQ(list->built.value("embedded"), QVariant(true));

  // Lists not in the table at all show the empty view too; built pages are kept.
  for (int i : {2, 3, 4}) {
    page->logic()->state.tabController->animateTo(i);
    settle();
    EXPECT_EQ(page->shownSubTab(), i);
    EXPECT_NE(dynamic_cast<EmptyView*>(page->subTabBody(i)), nullptr) << i;
  }
  // The same pointer as before: leaving a sub-tab does not destroy its page, so a list keeps its
  // state.
  EXPECT_EQ(page->subTabBody(1), list);
}

// Each case opens a fresh page on sub-tab 1, fires one event and checks two separate effects: the
// profile is fetched again whatever the index holds, and the sub-tab changes just for a usable
// index.
TEST_F(MinePageTest, AMineTabEventRefreshesTheProfileAndMovesToTheAskedSubTab) {
  struct Case {
    const char* name;
    QVariant index;
    int subTab;  // from sub-tab 1
  };
  // Usable means a whole number from 0 to 4. The text "2" and the fraction 2.5 are not converted,
  // and 7 and -1 are not clamped to the nearest tab; in these cases the page stays on sub-tab 1.
  const Case cases[] = {
      {"favourites", 4, 4}, {"zero", 0, 0},       {"out of range", 7, 1}, {"negative", -1, 1},
      {"text", "2", 1},     {"fraction", 2.5, 1}, {"absent", QVariant(), 1},
  };
  serveProfile("888", "139****0000", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MinePage* page = open(1);
    // Cleared after opening and before the event, so that the count below belongs to the event.
    backend_.clearRequests();
    const int refreshes = page->logic()->profileRefreshes();
    QVariantMap data;
    // In the absent case the map is still sent, but empty, which differs from the event without
    // data at the end of this test.
    if (c.index.isValid()) data.insert("index", c.index);
    appEventBus().fire(TabChangeEvent{4, TabType::mine, data});
    EXPECT_EQ(page->logic()->profileRefreshes(), refreshes + 1);
    settle();
    EXPECT_EQ(page->logic()->state.tabController->index(), c.subTab);
    EXPECT_EQ(page->logic()->state.pageController->page.get(), c.subTab);
    EXPECT_EQ(page->shownSubTab(), c.subTab);
    // From the second case on, the pill may show 888 already, so the request count is needed to
    // prove that a new fetch took place.
    ASSERT_TRUE(pumpUntil([&] {
      return backend_.requestCount("/account/profile") == 1 && page->creditsPill()->credits() == "888";
    })) << "the refreshed profile reaches the pill";
    pumpFor(100);  // the answer lands before the next case
    EXPECT_EQ(backend_.requestCount("/account/profile"), 1u);
  }

  // Another tab's event, or one without data, is not the mine page's (no refresh, no move).
  MinePage* page = open(2);
  backend_.clearRequests();
  appEventBus().fire(TabChangeEvent{1, TabType::create, QVariantMap{{"index", 4}}});
  appEventBus().fire(TabChangeEvent{0, TabType::chat, std::nullopt});
  settle();
  // The counter belongs to the page's own logic and starts at 0 with the new page, so no earlier
  // value has to be subtracted.
  EXPECT_EQ(page->logic()->profileRefreshes(), 0);
  EXPECT_EQ(page->shownSubTab(), 2);
  EXPECT_EQ(backend_.requestCount("/account/profile"), 0u);
  // A mine event without data refreshes and stays.
  appEventBus().fire(TabChangeEvent{4, TabType::mine, std::nullopt});
  settle();
  EXPECT_EQ(page->logic()->profileRefreshes(), 1);
  EXPECT_EQ(page->shownSubTab(), 2);
}

// The route argument initial_page goes before the index given by the frame, but just when it is a
// number. Null and the text "4" fall back to the frame's 1, and a frame index of 9 falls back to
// 0.
TEST_F(MinePageTest, TheInitialSubTab) {
  struct Case {
    const char* name;
    int fromFrame;
    RouteArgs args;
    int expected;
  };
  const Case cases[] = {
      {"the frame's index", 2, {}, 2},
      {"initial_page wins", 1, {{"initial_page", 3}}, 3},
      {"a null initial_page", 1, {{"initial_page", QVariant()}}, 1},
      {"a text initial_page", 1, {{"initial_page", "4"}}, 1},
      {"out of range", 9, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows without arguments pass an unrelated one instead, so that a non-empty map without
    // initial_page is covered as well.
    MinePage* page = open(c.fromFrame, c.args.isEmpty() ? RouteArgs{{"other", 1}} : c.args);
    EXPECT_EQ(page->logic()->state.tabController->index(), c.expected);
    EXPECT_EQ(page->logic()->state.pageController->page.get(), c.expected);
    EXPECT_EQ(page->shownSubTab(), c.expected);
  }
}

TEST_F(MinePageTest, DisposalEndsTheSubscriptions) {
  MinePage* page = open(0);
  // This extra reference keeps the logic alive after the page is disposed; without it there would
  // be no counter left to read.
  std::shared_ptr<MineLogic> logic = page->logic();
  page->dispose();
  appEventBus().fire(TabChangeEvent{4, TabType::mine, QVariantMap{{"index", 3}}});
  EXPECT_EQ(logic->profileRefreshes(), 0);
  EXPECT_FALSE(registry().isRegistered<MineLogic>());
}

}  // namespace

namespace {

// The frame's jump to the mine tab reaches the mine page through the tab body factory.
TEST_F(MinePageTest, AFrameJumpBuildsTheMinePageOnTheAskedSubTab) {
  // Registers the mine page as the body of tab 4 for the whole process, which is why the factory
  // is emptied again at the end.
  installMinePage();
  serveProfile("66", "137****1111", 0);
  // The fixture's router shows pages straight in the window. It has to go before the frame is
  // built, because the new one works inside the frame's page area.
  router_.reset();
  flushDeletes();
  // The window is the parent and deletes the frame, so no smart pointer is needed here.
  auto* frame = new DexPage(window_.get());
  frame->setGeometry(0, 0, 1200, 800);
  RouteTable table;
  table.add("/splash", routeNamePageFactory("/splash"), Transition::none)
      .add("/nav", [](const RouteArgs& a) -> Page* { return new NavPage(a); }, Transition::navFrame);
  router_ = std::make_unique<Router>(frame->pageArea(), std::move(table));
  setRouter(router_.get());
  window_->show();
  router_->toNamed(QStringLiteral("/splash"));
  settle();
  // Replaces the splash page instead of covering it, so the stack searched below holds the frame
  // page.
  router_->offAllNamed(QStringLiteral("/nav"));
  settle();
  NavPage* nav = nullptr;
  for (const RouteInfo& r : router_->stack())
    if (r.name == QLatin1String("/nav")) nav = dynamic_cast<NavPage*>(r.widget);
  ASSERT_NE(nav, nullptr);
  backend_.clearRequests();

  frame->logic()->jumpPage(TabType::mine, QVariantMap{{"index", 3}});
  // Read before any frame is stepped: the jump itself has to build the tab body, already on
  // sub-tab 3.
  auto* mine = dynamic_cast<MinePage*>(nav->tabBody(4));
  ASSERT_NE(mine, nullptr) << "the mine tab's body is the mine page";
  EXPECT_EQ(mine->shownSubTab(), 3) << "built on the jump's sub-tab";
  // Exactly the delay after which the jump's event arrives. It must refresh the profile once and
  // leave the sub-tab where the jump put it.
  settle(100);
  EXPECT_EQ(mine->logic()->profileRefreshes(), 1) << "the event 100 ms later refreshes";
  EXPECT_EQ(mine->shownSubTab(), 3);
  EXPECT_TRUE(pumpUntil([&] { return mine->accountCard()->title().endsWith("137****1111"); }));
  EXPECT_EQ(mine->creditsPill()->credits(), "66");

  // Saves a picture of the window when the variable names a file; without it the test does nothing
  // here.
  if (const QByteArray path = qgetenv("MINE_SCREENSHOT"); !path.isEmpty()) {
    settle();
    window_->grab().save(QString::fromLocal8Bit(path));
  }
  setTabBodyFactory(4, {});
}

}  // namespace

namespace {

TEST_F(MinePageTest, AThemeChangeRebuildsThePageInTheNewColours) {
  MinePage* page = open();
  // Ten pixels above the lower edge, in the middle, a place that neither card nor pill covers.
  const QPoint probe(page->width() / 2, page->height() - 10);  // the page's own background
  const QColor light = page->grab().toImage().pixelColor(probe);
  const int rebuilds = page->rebuilds();
  setDarkTheme(true);
  appEventBus().fire(ThemeModeEvent{QStringLiteral("changeModel")});
  // Exactly one more: a second rebuild for the same switch would mean that the page reacts twice.
  EXPECT_EQ(page->rebuilds(), rebuilds + 1);
  const QColor dark = page->grab().toImage().pixelColor(probe);
  EXPECT_LT(dark.lightness(), light.lightness()) << "light " << light.name().toStdString()
                                                 << " dark " << dark.name().toStdString();
  // The theme is shared by the whole process, and later tests look at light colours.
  setDarkTheme(false);
}

// The balance reads on its blue-tinted pill (4.5:1) in both themes, opened in the theme and
// switched while shown.
TEST_F(MinePageTest, ThePillsBalanceReadsInBothThemes) {
  for (const bool startDark : {false, true}) {
    applyThemeMode(themeModeName(startDark));
    MinePage* page = open();
    app()->updateAccountInfo(QStringLiteral("8888"));
    // The shown theme starts with the one the page was opened in and then flips, so the two loops
    // cover four combinations. A colour read once at construction would fail in the second round.
    for (const bool dark : {startDark, !startDark}) {
      applyThemeMode(themeModeName(dark));
      settle(50);
      MineCreditsPill* pill = page->creditsPill();
      const QImage img = page->grab().toImage();
      // The picture is taken of the page, so the pill's own rectangles have to be moved by its
      // position there before they are used on the image.
      const QPoint at = pill->mapTo(page, QPoint(0, 0));
      const QColor fill = commonColour(img, pill->pillRect().toRect().translated(at));
      // Letter edges are blended with the background and have less contrast, so the strongest
      // pixel stands for the colour of the text.
      const double c = strongestContrast(img, pill->textRect().toRect().translated(at), fill);
      EXPECT_GE(c, 4.5) << "opened " << themeModeName(startDark).toStdString() << ", shown "
                        << themeModeName(dark).toStdString() << ": on " << fill.name().toStdString();
    }
  }
  applyThemeMode(QStringLiteral("light"));
}

TEST_F(MinePageTest, TheCardDrawsTheAvatarAndTheTitle) {
  MinePage* page = open();
  serveProfile("10", "135****2222", 0);
  waitFor(app()->fetchAccountProfile());
  const QImage card = page->accountCard()->grab().toImage();
  const QRect avatar = page->accountCard()->avatarRect();
  EXPECT_GE(avatar.width(), 40) << "90 units at the 1200 x 800 scale";
  // A point in the middle of the avatar's width and 4 pixels below its upper edge, chosen to hit
  // its plate and not the figure in the centre.
  const QColor plate = card.pixelColor(avatar.left() + avatar.width() / 2, avatar.top() + 4);
  EXPECT_NE(plate, card.pixelColor(2, 2)) << "the avatar stands out from the card";
  // Some dark text pixels right of the avatar: the title is drawn.
  int inked = 0;
  // Counts pixels darker than 100 on a scale of 255, from 10 pixels right of the avatar up to the
  // middle of the card and within the avatar's height. This works in the light theme, where the
  // title is dark; the limit of 50 keeps a few stray pixels from passing as text.
  for (int x = avatar.right() + 10; x < card.width() / 2; ++x)
    for (int y = avatar.top(); y <= avatar.bottom(); ++y)
      if (card.pixelColor(x, y).lightness() < 100) ++inked;
  EXPECT_GT(inked, 50);
}

}  // namespace
