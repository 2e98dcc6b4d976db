// closeAllRoutes' keep rules on stacks of routes, the loading overlay, and the dialog-open
// count across hideLoading, closeAllRoutes and jumpToMinePage in one turn.

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "app/core/category_tabs.h"
#include "app/core/log.h"
#include "app/shell/route_helpers.h"
#include "app/shell/tab_placeholder_page.h"
#include "tests/shell_frame/frame_studio.h"

using namespace frametest;

namespace {

// Checks what closeAllRoutes leaves on the stack, how the loading overlay opens and closes, and
// what a finished submission sets off when hideLoading, closeAllRoutes and jumpToMinePage run in
// one turn. build() lays out a stack from the bottom up and names() reads it back in the same
// notation, with this marker for modal routes, so a case can compare both as plain lists.
// ModalTracker's count and the frame's dialogOpen flag are the shared state watched along the way.
const QString kSheet = QStringLiteral("(sheet)");

// Builds the stack bottom first; "(sheet)" pushes an unnamed modal route.
void build(Studio& s, const QStringList& stack) {
  for (const QString& name : stack) {
    if (name == kSheet)
      s.pushSheet();
    else
      s.push(name);
  }
}

QStringList names(Studio& s) {
  QStringList out;
  // A closed route can stay on the stack as leaving until its transition ends. Skipping it lets
  // the tests compare right after the call.
  for (const RouteInfo& r : s.router->stack())
    if (!r.leaving) out << (r.modal ? kSheet : r.name);
  return out;
}

}  // namespace

TEST(CloseAllRoutesTest, KeepRules) {
  struct Case {
    const char* name;
    QStringList stack;
    QStringList keep;
    QStringList left;
  };
  // In each row what is left is the lower part of the given stack: routes go from the top until
  // one may stay. With /paintList and /aiVideoList both kept, /paintCreate goes and /paintList,
  // the nearer one, stays together with what lies below it.
  const Case cases[] = {
      {"a sheet and a page above the frame", {"/nav", "/aiMusicCreate", kSheet}, {}, {"/nav"}},
      {"a sheet right on the frame", {"/nav", kSheet}, {}, {"/nav"}},
      {"a kept list page", {"/nav", "/paintList", "/paintCreate"}, {"/paintList"}, {"/nav", "/paintList"}},
      {"the nearest kept page of two",
       {"/nav", "/aiVideoList", "/paintList", "/paintCreate"},
       {"/aiVideoList", "/paintList"},
       {"/nav", "/aiVideoList", "/paintList"}},
      {"a sheet over a kept page goes", {"/nav", "/paintList", kSheet}, {"/paintList"}, {"/nav", "/paintList"}},
      {"a /dex route is never closed", {"/nav", "/dexDetail", "/paintCreate"}, {}, {"/nav", "/dexDetail"}},
      {"the bottom route stays (the guide)", {"/guide", "/paintCreate", kSheet}, {}, {"/guide"}},
      {"a lone bottom route", {"/splash"}, {}, {"/splash"}},
      {"nothing above the frame", {"/nav"}, {"/paintList"}, {"/nav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Studio s;
    build(s, c.stack);
    // Makes sure the stack was built as written, so a row cannot pass from a wrong start.
    ASSERT_EQ(names(s), c.stack);
    LogCapture logs;
    closeAllRoutes(c.keep);
    EXPECT_EQ(names(s), c.left);
    EXPECT_EQ(ModalTracker::instance().count(), 0) << "closed sheets no longer count";
    // Each route looked at is logged; a sheet has no name.
    const QString top = c.stack.last() == kSheet ? QString() : c.stack.last();
    // A stack with a lone bottom route has nothing to close, so no log line is asked for there.
    if (c.stack.size() > 1) {
      EXPECT_TRUE(logs.contains(QStringLiteral("关闭所有路由 name ") + top + QStringLiteral(", arg: ")));
    }
    s.settle();
    EXPECT_EQ(names(s), c.left) << "and nothing else goes once the transitions end";
  }
}

TEST(CloseAllRoutesTest, AnOpenConfirmDialogSurvivesAndKeepsTheFrameBlocked) {
  Studio s;
  build(s, {"/nav", "/paintCreate", kSheet});
  auto* body = new QLabel(QStringLiteral("确认删除？"));
  body->resize(300, 150);
  Overlay dialog = openDialog(body);
  // The sheet and the dialog count one each. Closing the routes must take off the sheet's share
  // only, from 2 to 1.
  ASSERT_EQ(ModalTracker::instance().count(), 2);

  closeAllRoutes();
  EXPECT_EQ(names(s), QStringList{"/nav"});
  EXPECT_TRUE(dialog.isOpen());
  EXPECT_EQ(ModalTracker::instance().count(), 1);
  EXPECT_TRUE(s.dex().state.dialogOpen);
  // The last open modal goes here, and the frame's flag must fall with the count.
  dialog.close();
  EXPECT_FALSE(s.dex().state.dialogOpen);
}

TEST(CloseAllRoutesTest, WithoutARouterNothingHappens) {
  FakeClock clock;
  // The router is process-wide, so one left by an earlier test is taken out first.
  setRouter(nullptr);
  ASSERT_EQ(installedRouter(), nullptr);
  closeAllRoutes({"/paintList"});  // no crash, nothing to do
}

TEST(LoadingOverlayTest, RemembersItsCloseAndIsNoModalDialog) {
  Studio s;
  hideLoading();  // before any showLoading: nothing
  ASSERT_NE(overlayHost(), nullptr);
  // A baseline, so the later comparison does not depend on what the host showed before.
  const int before = overlayHost()->shownCount();

  auto close = showLoading();
  EXPECT_EQ(overlayHost()->openOverlays().size(), 1);
  EXPECT_FALSE(s.dex().state.dialogOpen) << "the loading overlay does not block the frame";
  // The request is reported as handled, yet the overlay stays open; a loading overlay cannot be
  // dismissed this way.
  EXPECT_TRUE(overlayHost()->handleBackRequest()) << "Esc is swallowed while it shows";
  EXPECT_EQ(overlayHost()->openOverlays().size(), 1);

  hideLoading();
  EXPECT_TRUE(overlayHost()->openOverlays().isEmpty());
  hideLoading();  // a second call closes the same overlay again: harmless
  close();
  // openOverlays() is empty as soon as the overlay is closed, but shownCount() is compared only
  // after 300 ms, when the closing has run out.
  s.clock.advance(300);
  EXPECT_EQ(overlayHost()->shownCount(), before);

  // A new showLoading replaces the remembered close function.
  showLoading();
  // The second call must not stack a second overlay: one is open afterwards, and a single
  // hideLoading clears it.
  showLoading();
  EXPECT_EQ(overlayHost()->openOverlays().size(), 1);
  hideLoading();
  EXPECT_TRUE(overlayHost()->openOverlays().isEmpty());
}

TEST(SubmissionEndTest, HideLoadingCloseAllAndJumpToMineInOneTurnReachTheMineTab) {
  Studio s;
  build(s, {"/nav", "/aiMusicCreate", kSheet});
  showLoading();
  // The flag is up because of the sheet; the loading overlay does not raise it.
  ASSERT_TRUE(s.dex().state.dialogOpen);
  EventLog events;

  // One turn: what a successful creation runs.
  hideLoading();
  closeAllRoutes();
  jumpToMinePage(MineWorksTab::music);

  EXPECT_EQ(names(s), QStringList{"/nav"});
  EXPECT_EQ(s.dex().state.currentIndex.get(), 4);
  ASSERT_EQ(events.works.size(), 1u);
  EXPECT_EQ(events.works[0].tab, MineWorksTab::music);
  // The works event is sent within the turn, the tab event only later, so listeners see "works"
  // before "tab".
  EXPECT_TRUE(events.tabs.empty());
  auto* mine = dynamic_cast<TabPlaceholderPage*>(s.nav()->tabBody(4));
  ASSERT_NE(mine, nullptr);
  // The page starts on sub-tab 2 before the tab event arrives, and that event carries the same
  // index 2.
  EXPECT_EQ(mine->logic()->state.tabController->index(), 2) << "built on the jump's sub-tab";

  s.clock.advance(100);
  ASSERT_EQ(events.tabs.size(), 1u);
  EXPECT_EQ(events.order, (QStringList{"works", "tab"}));
  EXPECT_EQ(events.tabs[0].index, 4);
  EXPECT_EQ(events.tabs[0].tabType, TabType::mine);
  EXPECT_EQ(events.tabs[0].data, (QVariantMap{{"index", 2}}));
  EXPECT_EQ(mine->logic()->state.profileRefreshes, 1);
}

TEST(SubmissionEndTest, JumpToMineBeforeTheFrameExistsStillTellsTheWorksLists) {
  FakeClock clock;
  // An empty registry means there is no frame controller to jump with, whatever earlier tests
  // registered.
  registry().clear();
  EventLog events;
  jumpToMinePage(MineWorksTab::paintings);
  ASSERT_EQ(events.works.size(), 1u);
  EXPECT_EQ(events.works[0].tab, MineWorksTab::paintings);
  clock.advance(200);
  // Even after 200 ms no tab event follows, since there is no frame to switch.
  EXPECT_TRUE(events.tabs.empty());
}
