// "/nav": which tab bodies live, the tab pages' listener rows, and the exit on a second back
// press.

#include <gtest/gtest.h>

#include <QtCore/QPointer>

#include "app/core/category_tabs.h"
#include "app/core/log.h"
#include "app/shell/nav_logic.h"
#include "app/shell/tab_placeholder_page.h"
#include "tests/shell_frame/frame_studio.h"

using namespace frametest;

namespace {

// Drives a whole frame through Studio and checks which tab bodies outlive a tab change, how tab
// events reach the create and mine tabs, when the bar shadow is on and when a back press may
// leave. show() switches tabs through the frame controller's changePage, and body() reads the
// controller behind a tab, giving null when the tab has no body or a body of another type. Jumps
// go through jumpPage, whose effects are read only after the fake clock has moved on 100 ms.
TabPlaceholderLogic* body(Studio& s, int index) {
  auto* page = dynamic_cast<TabPlaceholderPage*>(s.nav()->tabBody(index));
  return page ? page->logic().get() : nullptr;
}

void show(Studio& s, int index) { s.dex().changePage(s.dex().state.navItems[index]); }

}  // namespace

TEST(NavPageTest, ChatAndCreateStayAliveTheOthersAreRebuilt) {
  Studio s;
  s.openNav();
  ASSERT_NE(s.nav(), nullptr);
  EXPECT_EQ(s.nav()->shownIndex(), 2);
  EXPECT_NE(s.nav()->tabBody(2), nullptr);
  // Opening the frame builds the body of tab 2 alone; the others stay null until they are first
  // shown.
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(s.nav()->tabBody(i), nullptr) << i;

  show(s, 0);
  TabPlaceholderLogic* chat = body(s, 0);
  ASSERT_NE(chat, nullptr);
  show(s, 1);
  show(s, 3);
  // QPointer turns null when the widget is deleted, so the test can still ask about the page once
  // it is gone.
  QPointer<QWidget> tools = s.nav()->tabBody(3);
  show(s, 2);
  s.settle();
  EXPECT_EQ(body(s, 0), chat) << "the chat tab keeps its state";
  EXPECT_NE(s.nav()->tabBody(1), nullptr);
  EXPECT_TRUE(tools.isNull()) << "the tools tab is rebuilt when it shows again";
  // The controller goes with its page: the tag of tab 3 is free again while that of tab 0 is still
  // taken.
  EXPECT_FALSE(registry().isRegistered<TabPlaceholderLogic>(TabPlaceholderLogic::tagFor(3)));
  EXPECT_TRUE(registry().isRegistered<TabPlaceholderLogic>(TabPlaceholderLogic::tagFor(0)));

  // Tab controllers built after "/nav" itself belong to its route and go with it.
  s.push(QStringLiteral("/splash"));
  s.router->offAllNamed(QStringLiteral("/guide"));
  s.settle();
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(registry().isRegistered<TabPlaceholderLogic>(TabPlaceholderLogic::tagFor(i))) << i;
}

TEST(NavPageTest, ACreateJumpRefreshesTheCreateHomeAMineJumpDoesNot) {
  Studio s;
  s.openNav();
  show(s, 1);
  TabPlaceholderLogic* create = body(s, 1);
  // Tab 1 is kept alive when hidden, so the create pointer stays usable after this switch.
  show(s, 2);

  s.dex().jumpPage(TabType::create);
  s.clock.advance(100);
  EXPECT_EQ(create->state.refreshes, 1);
  s.dex().jumpPage(TabType::mine);
  s.clock.advance(100);
  EXPECT_EQ(create->state.refreshes, 1);
}

TEST(NavPageTest, MineTabEventsRefreshTheProfileAndSelectTheSubTab) {
  struct Case {
    const char* name;
    QVariant index;
    // A refused index leaves sub-tab 1 as it was. The text "2" also ends at 1; had it been
    // converted to a number, the result would be 2.
    int subTab;  // from sub-tab 1
  };
  const Case cases[] = {
      {"in range", 3, 3}, {"zero", 0, 0}, {"out of range", 7, 1},
      {"negative", -1, 1}, {"text", "2", 1}, {"absent", QVariant(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Studio s;
    s.openNav();
    // This jump builds the mine tab and puts it on sub-tab 1, which differs from the accepted
    // targets 3 and 0, so a change can be told from no change.
    s.dex().jumpPage(TabType::mine, QVariantMap{{"index", 1}});
    s.clock.advance(100);
    TabPlaceholderLogic* mine = body(s, 4);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->state.tabController->index(), 1);
    // The jump may have refreshed the profile already, so the later checks count from here and not
    // from zero.
    const int refreshed = mine->state.profileRefreshes;

    QVariantMap data;
    // The absent row sends a map without the key, not a key with an invalid value.
    if (c.index.isValid()) data.insert("index", c.index);
    appEventBus().fire(TabChangeEvent{4, TabType::mine, data});
    EXPECT_EQ(mine->state.profileRefreshes, refreshed + 1);
    EXPECT_EQ(mine->state.tabController->index(), c.subTab);
    // Another tab's event is not the mine page's.
    appEventBus().fire(TabChangeEvent{1, TabType::create, QVariantMap{{"index", 4}}});
    EXPECT_EQ(mine->state.profileRefreshes, refreshed + 1);
  }
}

TEST(NavPageTest, TheTabBarShadowIsOffOnlyForTheChatTab) {
  Studio s;
  s.openNav();
  NavLogic& nav = *s.nav()->logic();
  s.dex().jumpPage(TabType::tools);
  s.clock.advance(100);
  EXPECT_TRUE(nav.state.barShadow.get());
  s.dex().jumpPage(TabType::chat);
  s.clock.advance(100);
  EXPECT_FALSE(nav.state.barShadow.get());
}

TEST(NavLogicTest, ASecondBackPressWithinASecondLeaves) {
  struct Case {
    const char* name;
    int firstAfterMs;  // after the page was made
    int gapMs;
    bool firstLeaves;
    bool secondLeaves;
  };
  // The limit is inclusive: a gap of 1000 ms still leaves, 1200 ms does not. In the last row the
  // first press comes 500 ms after the recorded time and leaves at once, while the next one, 5000
  // ms later, counts as a first press again.
  const Case cases[] = {
      {"0.8 s apart", 5000, 800, false, true},
      {"1.2 s apart", 5000, 1200, false, false},
      {"exactly 1 s apart", 5000, 1000, false, true},
      {"within the first second", 500, 5000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Studio s;
    s.openNav();
    NavLogic& nav = *s.nav()->logic();
    // Sets the recorded press to the present, so firstAfterMs is measured from a known moment.
    nav.state.lastBackPress = s.clock.nowMs();
    s.clock.advance(c.firstAfterMs);
    EXPECT_EQ(nav.onNavWillPop(), c.firstLeaves);
    s.clock.advance(c.gapMs);
    EXPECT_EQ(nav.onNavWillPop(), c.secondLeaves);
  }
}
