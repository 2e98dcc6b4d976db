// The bots list: the categories and their bots from the local back end (a bot that cannot be
// read is left out, a refused category shows empty), broken answers, the pills' swipe
// feedback, taps on unknown tabs, the default bot, and the bot card's icon circle.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include "app/core/category_tabs.h"
#include "app/core/event_bus.h"
#include "app/features/chat/bots_logic.h"
#include "app/features/chat/bots_page.h"
#include "app/paint/colors.h"
#include "app/state/events.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/chat_home/chat_home_fixture.h"

using namespace chathome;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Ids run one ahead of indexes: index 0 is "1" and index 2 is "3". The swipe rows rely on this
// when page 2 selects "3".
QList<CategoryItem> threeTabs() {
  QList<CategoryItem> tabs;
  for (int i = 0; i < 3; ++i) tabs.append(CategoryItem{QString::number(i + 1), "c" + QString::number(i + 1), i});
  return tabs;
}

ChatBot bot(const QString& id, const QString& icon = {}, const QString& colour = {}, const QString& desc = {}) {
  ChatBot b;
  b.bot_id = id;
  b.title = "bot " + id;
  b.icon = icon;
  b.background_color = colour;
  b.desc = desc;
  return b;
}

// Keeps the order, so one comparison checks both which bots are there and how they are sorted.
QStringList idsOf(const QList<ChatBot>& bots) {
  QStringList ids;
  for (const ChatBot& b : bots) ids << b.bot_id;
  return ids;
}

class BotsTest : public ChatHomeFixture {
 protected:
  // Null before the home page exists; botsLogic is null too until something registers it, which is
  // why the waits test it before asking for bots.
  BotsPage* bots() const { return home() ? home()->botsPage() : nullptr; }
  std::shared_ptr<BotsLogic> botsLogic() const { return registry().tryFind<BotsLogic>(); }
};

TEST_F(BotsTest, ShowsTheCategoriesAndSkipsABotThatCannotBeRead) {
  openHome(QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat_bot"))}});
  ASSERT_TRUE(pumpUntil([&] { return botsLogic() && !botsLogic()->botsOf("1").isEmpty(); }, 5000));
  settle(32);
  std::shared_ptr<BotsLogic> l = botsLogic();
  ASSERT_EQ(l->state.tabs.categories().size(), 3);
  EXPECT_EQ(idsOf(l->botsOf("1")), (QStringList{"21", "22", "23", "24", "31", "32"}))
      << "bot 25 has a numeric max_length and is left out alone";
  EXPECT_EQ(bots()->tabs()->tabBar()->titles(), (QStringList{"推荐", "写作", "生活"}));
  BotCard* first = bots()->cardOf("1", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->bot().title, "文案助手");

  // The refused category: its message as a toast, the list empty.
  l->tapTab("3");
  settle(400);
  answered(kList, 2);
  EXPECT_TRUE(hooks_.toasts.contains("生活分类暂不可用"));
  EXPECT_TRUE(l->botsOf("3").isEmpty());
  // The refusal does not move the selection back to a category that has bots.
  EXPECT_EQ(l->selectedCategoryId(), "3");

  // A pull-down that fails leaves the category empty and ends the header.
  l->tapTab("1");
  settle(400);
  backend_.on(kList, [](const Request&) { return Reply::failure(10500, "忙"); });
  RefreshList* list = bots()->listOf("1");
  ASSERT_NE(list, nullptr);
  bool refreshed = false;
  // A coroutine lambda without captures: the lambda object is gone at the end of this statement,
  // so a captured variable would dangle once the coroutine resumes, while parameters live in its
  // frame. done still refers to the local flag, so the test has to wait for it before returning.
  [](RefreshList* list, bool& done) -> Task<> {
    co_await list->requestRefresh();
    done = true;
  }(list, refreshed);
  // Settles on each check so that the page moves on while the test waits for the header to end.
  EXPECT_TRUE(pumpUntil([&] {
    settle(50);
    return refreshed;
  }, 5000));
  EXPECT_TRUE(l->botsOf("1").isEmpty());
}

TEST_F(BotsTest, APullDownReplacesThePulledCategoryAndEndsItsHeader) {
  openHome(QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat_bot"))}});
  ASSERT_TRUE(pumpUntil([&] { return botsLogic() && botsLogic()->botsOf("1").size() == 6; }, 5000));
  settle(32);
  std::shared_ptr<BotsLogic> l = botsLogic();
  const size_t before = backend_.requestsTo(kList).size();
  // Shared with the handler, which stays in the fixture's back end after this body's locals are
  // gone.
  auto asked = std::make_shared<QStringList>();
  backend_.on(kList, [asked](const Request& r) {
    const QString category = r.bodyObject().value("category_id").toString();
    asked->append(category);
    QJsonArray list;
    // Only category "1" gets a bot, so an answer put in the chosen tab's list instead of the
    // pulled one would show.
    if (category == "1") list.append(QJsonObject{{"bot_id", "77"}, {"title", "新助手"}});
    return Reply::ok(QJsonObject{{"list", list}});
  });
  RefreshList* list = bots()->listOf("1");
  ASSERT_NE(list, nullptr);
  bool refreshed = false;
  [](RefreshList* list, bool& done) -> Task<> {
    co_await list->requestRefresh();
    done = true;
  }(list, refreshed);
  // Another tab is chosen before the answer comes: the answer still goes to the pulled one.
  l->tapTab("2");
  EXPECT_TRUE(pumpUntil([&] {
    settle(50);
    return refreshed;
  }, 5000)) << "the header ends";
  EXPECT_TRUE(asked->contains("1")) << "the pulled category is asked for";
  EXPECT_GT(backend_.requestsTo(kList).size(), before);
  // Six bots were there before, so appending would give seven.
  EXPECT_EQ(idsOf(l->botsOf("1")), QStringList{"77"}) << "replaced, not appended";
  EXPECT_TRUE(l->botsOf("2").isEmpty());
  l->tapTab("1");
  settle(400);
  BotCard* card = bots()->cardOf("1", 0);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->bot().title, "新助手") << "the page shows the new list";
  // No second card: the page has dropped the cards of the old list too.
  EXPECT_EQ(bots()->cardOf("1", 1), nullptr);
}

// Each row breaks one of the two requests and gives the other a good answer, then reads tabs and
// bots through a new BotsLogic. An unreadable tab fails the reading of the tabs, while an
// unreadable bot is only skipped: of the good bot, the number 7 and a bot whose title is 3, just
// "9" remains.
TEST_F(BotsTest, BrokenAnswersGiveTheFailurePathWithoutACrash) {
  struct Case {
    const char* name;
    const char* path;
    Reply reply;
    QStringList bots;  // of category "1" afterwards
    // Both what fetchTabsData returns and whether any categories are there afterwards.
    bool tabsRead;
  };
  const QJsonObject good{{"bot_id", "9"}, {"title", "好"}};
  const Case cases[] = {
      {"tabs not a list", kTabs, Reply::ok(QJsonObject{{"tabs", "1"}}), {}, false},
      {"a tab of the wrong kind", kTabs,
       Reply::ok(QJsonObject{{"tabs", QJsonArray{QJsonObject{{"category_id", 1}, {"name", "x"}}}}}), {}, false},
      {"a tab that is no map", kTabs, Reply::ok(QJsonObject{{"tabs", QJsonArray{"x"}}}), {}, false},
      {"tabs refused", kTabs, Reply::failure(10500, "忙"), {}, false},
      {"list not a list", kList, Reply::ok(QJsonObject{{"list", 3}}), {}, true},
      {"bots of the wrong kind", kList,
       Reply::ok(QJsonObject{{"list", QJsonArray{good, 7, QJsonObject{{"bot_id", "8"}, {"title", 3}}}}}), {"9"}, true},
  };
  QJsonArray tabs;
  for (const CategoryItem& t : threeTabs()) tabs.append(t.toJson());
  const Reply goodTabs = Reply::ok(QJsonObject{{"tabs", tabs}});
  const Reply noBots = Reply::ok(QJsonObject{{"list", QJsonArray()}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // QString compares the text; comparing the two character pointers themselves would compare
    // addresses.
    const Reply tabsReply = QString(c.path) == kTabs ? c.reply : goodTabs;
    const Reply listReply = QString(c.path) == kList ? c.reply : noBots;
    // The replies are captured by value, since the handlers stay set after this pass of the loop
    // has ended.
    backend_.on(kTabs, [tabsReply](const Request&) { return tabsReply; });
    backend_.on(kList, [listReply](const Request&) { return listReply; });
    // New for each row, so that tabs read by an earlier one cannot hide a failure.
    auto l = std::make_shared<BotsLogic>();
    bool read = false, done = false;
    // As above there are no captures; the shared_ptr passed by value keeps the logic alive for as
    // long as the coroutine runs.
    [](std::shared_ptr<BotsLogic> l, bool& out, bool& done) -> Task<> {
      out = co_await l->fetchTabsData();
      done = true;
    }(l, read, done);
    ASSERT_TRUE(pumpUntil([&] { return done; }, 5000));
    EXPECT_EQ(read, c.tabsRead);
    EXPECT_EQ(l->state.tabs.categories().isEmpty(), !c.tabsRead);
    QList<ChatBot> got;
    // The flag is used again; left true, it would end the second wait before the list had come.
    done = false;
    [](std::shared_ptr<BotsLogic> l, QList<ChatBot>& out, bool& done) -> Task<> {
      // Asked for even when the tabs failed: the list's reading does not depend on them, and it is
      // empty there because the reply holds no bots.
      out = co_await l->fetchListData("1");
      done = true;
    }(l, got, done);
    ASSERT_TRUE(pumpUntil([&] { return done; }, 5000));
    EXPECT_EQ(idsOf(got), c.bots);
  }
}

TEST(BotsSwipeTest, TheFeedbackOfTheSwipeTable) {
  // During an update, current is the nearest page, neighbour the page on the other side of the
  // position, and fade is 255 times one minus the distance to the nearest page, cut to a whole
  // number. At 1.25 that is 1, 2 and 255 * 0.75 = 191.25, so 191; at 1.8 it is 2, 1 and 255 * 0.8
  // = 204.
  struct Case {
    const char* name;
    PagerScroll::Kind kind;
    double page;
    bool pageMetrics;
    int current, neighbour, fade;
    QString selected;
  };
  using K = PagerScroll::Kind;
  // Each row starts from current 0, neighbour 0, fade 0 and the first tab selected.
  const Case cases[] = {
      {"halfway from 1 to 2", K::update, 1.5, true, 2, 1, 127, "1"},
      {"a quarter past 1", K::update, 1.25, true, 1, 2, 191, "1"},
      {"a fifth short of 2", K::update, 1.8, true, 2, 1, 204, "1"},
      {"exactly on 2", K::update, 2.0, true, 2, 0, 0, "1"},
      {"ends on page 2", K::end, 2.0, true, -1, -1, 0, "3"},
      {"ends past the last page", K::end, 7.0, true, -1, -1, 0, "3"},
      {"ends before the first", K::end, -0.6, true, -1, -1, 0, "1"},
      {"another scrollable", K::update, 1.5, false, 0, 0, 0, "1"},
  };
  FakeClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new logic for each row gives the starting values the table counts on.
    auto l = std::make_shared<BotsLogic>();
    l->state.tabs.applyTabs(threeTabs());
    PagerScroll s;
    s.kind = c.kind;
    s.pageMetrics = c.pageMetrics;
    s.page = c.page;
    // Pixels and extent agree with the page: page 1.5 is 1200 pixels of at most 1600, the reach of
    // three pages 800 wide.
    s.viewport = 800;
    s.pixels = c.page * 800;
    s.maxExtent = 2 * 800;
    l->onPagerScroll(s);
    EXPECT_EQ(l->state.currentPage.get(), c.current);
    EXPECT_EQ(l->state.neighbourPage.get(), c.neighbour);
    EXPECT_EQ(l->state.fade.get(), c.fade);
    // The choice is held twice, as the tab and as its id, and the two must not part.
    EXPECT_EQ(l->state.tabs.selectedTab.get().categoryId, c.selected);
    EXPECT_EQ(l->state.tabs.selectedCategoryId.get(), c.selected);
  }
}

TEST_F(BotsTest, AMouseSwipeOfTheListsFeedsThePillsAndSelectsTheCategory) {
  openHome(QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat_bot"))}});
  ASSERT_TRUE(pumpUntil([&] { return botsLogic() && !botsLogic()->botsOf("1").isEmpty(); }, 5000));
  settle(32);
  std::shared_ptr<BotsLogic> l = botsLogic();
  TabPageView* tabs = bots()->tabs();
  const double width = tabs->pageArea()->width();
  for (const QString& next : {QStringLiteral("2"), QStringLiteral("3")}) {
    SCOPED_TRACE(next.toStdString());
    // Read anew on each pass, 0 and then 1, because every swipe starts where the last one ended.
    const int from = l->state.tabs.tabController()->index();
    tabs->swipeBy(-0.3 * width);
    settle(16);
    EXPECT_EQ(l->state.currentPage.get(), from);
    EXPECT_EQ(l->state.neighbourPage.get(), from + 1);
    // At 0.3 of a page the fade is 255 - 76.5 = 178.5; the margin of 2 leaves room for whole
    // pixels and the cut to a whole number.
    EXPECT_NEAR(l->state.fade.get(), 255 - 0.3 * 255, 2);
    // Makes 0.7 of a page in all, past the middle, so the release goes on to the next page instead
    // of falling back.
    tabs->swipeBy(-0.4 * width);
    tabs->releaseSwipe();
    settle(600);
    EXPECT_EQ(l->state.neighbourPage.get(), -1);
    EXPECT_EQ(l->state.currentPage.get(), -1);
    EXPECT_EQ(l->state.tabs.selectedTab.get().categoryId, next);
    EXPECT_EQ(l->selectedCategoryId(), next);
  }
}

TEST_F(BotsTest, AnUnknownTabGoesToTheFirst) {
  auto l = std::make_shared<BotsLogic>();
  l->state.tabs.applyTabs(threeTabs());
  l->tapTab("3");
  settle(400);
  // Starts away from the first tab; otherwise ending at index 0 would prove nothing.
  ASSERT_EQ(l->state.tabs.tabController()->index(), 2);
  l->tapTab("no-such-tab");
  settle(400);
  EXPECT_EQ(l->state.tabs.tabController()->index(), 0);
  EXPECT_EQ(l->state.tabs.selectedCategoryId.get(), "1");
}

// Opens bot 21 and then bot 22 over each stored text. Only bot_id is replaced and the last bot
// wins; a text that is empty or no map counts as an empty map and does not stop the saving.
TEST_F(BotsTest, OpeningBotsKeepsTheLastOneAndTheOtherKeys) {
  struct Case {
    const char* name;
    std::optional<QString> stored;  // raw text under DEX_DEFAULT_ITEM
    QJsonObject expected;
  };
  const Case cases[] = {
      {"a map with other keys", QString(R"({"tab":"chat","bot_id":"0"})"), QJsonObject{{"tab", "chat"}, {"bot_id", "22"}}},
      {"nothing stored", std::nullopt, QJsonObject{{"bot_id", "22"}}},
      {"an empty text", QString(""), QJsonObject{{"bot_id", "22"}}},
      {"no map", QString("[1,2]"), QJsonObject{{"bot_id", "22"}}},
  };
  auto l = std::make_shared<BotsLogic>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pushed_.clear();
    // Removed first, so that the row with nothing stored does not find what the row before it
    // left.
    prefs().remove("DEX_DEFAULT_ITEM");
    if (c.stored) prefs().setText("DEX_DEFAULT_ITEM", *c.stored);
    l->openBot(bot("21", "✍️", "#FFE8D6"));
    settle(50);
    // Goes back before the next bot, so that both chats are opened from the same place.
    router_->back();
    settle(50);
    l->openBot(bot("22"));
    settle(50);
    router_->back();
    settle(50);
    // Compared as parsed objects, so the order of keys and the spacing of the stored text do not
    // matter.
    EXPECT_EQ(QJsonDocument::fromJson(prefs().getText("DEX_DEFAULT_ITEM").toUtf8()).object(), c.expected);
    ASSERT_EQ(pushed_.size(), 2u);
    EXPECT_EQ(pushed_[0].route, "/chat");
    EXPECT_EQ(pushed_[0].args.value("bot_info").toMap().value("background_color"), QVariant("#FFE8D6"));
    EXPECT_FALSE(pushed_[0].args.contains("isMain")) << "a bot's chat is no main chat";
    // The second route carries its own bot, not the one opened before it.
    EXPECT_EQ(pushed_[1].args.value("bot_info").toMap().value("bot_id"), QVariant("22"));
  }
}

TEST(BotCardTest, TheIconCircleAndItsFill) {
  struct Case {
    const char* name;
    ChatBot bot;
    bool circle;
    std::optional<QColor> insideCircle;  // none: the card's own fill
  };
  // Eight digits are read with the alpha first: "#800000FF" is alpha 80 and pure blue, and the
  // circle shows the blue at full strength. An empty or unreadable colour still draws the circle,
  // filled like the card; without an icon there is no circle, whatever the colour.
  const Case cases[] = {
      {"icon and colour", bot("1", "A", "#FF0000", "desc"), true, QColor(0xFF, 0, 0)},
      {"colour with alpha is drawn opaque", bot("2", "A", "#800000FF"), true, QColor(0, 0, 0xFF)},
      {"icon without colour", bot("3", "A", ""), true, std::nullopt},
      {"junk colour", bot("4", "A", "blue-ish"), true, std::nullopt},
      {"no icon", bot("5", "", "#FF0000", "desc"), false, std::nullopt},
  };
  FakeClock clock;
  // Set before a card is made, since its height, padding and gap are worked out in scaled units.
  Units::setScale(Units::scaleFor(1200, 800));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BotCard card(c.bot);
    card.resize(600, suRounded(BotCard::kHeight));
    const QImage shot = card.grab().toImage();
    const QRectF circle = card.circleRect();
    EXPECT_EQ(!circle.isEmpty(), c.circle);
    if (!c.circle) {
      // The title moves to the card's padding, so no room is kept for the missing circle.
      EXPECT_NEAR(card.titleRect().left(), su(BotCard::kPadding), 0.5) << "no gap before the title";
      continue;
    }
    EXPECT_NEAR(card.titleRect().left(), circle.right() + su(BotCard::kCircleGap), 0.5);
    // Inside the circle, clear of its ring and of the centred icon text.
    const QPoint probe(int(circle.left() + circle.width() * 0.18), int(circle.center().y()));
    // circleRect is in logical pixels and the grabbed image in device pixels: at a ratio of 2, the
    // point (20, 30) is read at (40, 60).
    const QColor got = shot.pixelColor(probe * shot.devicePixelRatio());
    const QColor want = c.insideCircle.value_or(pickThemeColor(ColorPair{argb(0xFFF4F6FA), argb(0xFF2A2A2A)}));
    // The differences of the three channels are added up, and a sum of up to 6 passes.
    EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) + std::abs(got.blue() - want.blue()), 6)
        << got.name().toStdString() << " at " << probe.x() << "," << probe.y();
  }
}

// Checks only that each picture can be saved; what the pictures show is for a person to look at.
TEST_F(BotsTest, ScreenshotOfTheBotsTab) {
  openHome(QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat_bot"))}});
  ASSERT_TRUE(pumpUntil([&] { return botsLogic() && botsLogic()->botsOf("1").size() == 6; }, 5000));
  settle(64);
  EXPECT_TRUE(window_->grab().toImage().save(QStringLiteral(TAVRIN_BINARY_DIR "/chat_home_bots.png")));
  setDarkTheme(true);
  window_->update();
  settle(16);
  EXPECT_TRUE(window_->grab().toImage().save(QStringLiteral(TAVRIN_BINARY_DIR "/chat_home_bots_dark.png")));
  appEventBus().fire(ChatHomeTabEvent{0});
  settle(300);
  EXPECT_TRUE(window_->grab().toImage().save(QStringLiteral(TAVRIN_BINARY_DIR "/chat_home_chat_dark.png")));
  // Goes back to the light theme before the remaining pictures, which would otherwise come out
  // dark.
  setDarkTheme(false);
  appEventBus().fire(ChatHomeTabEvent{1});
  settle(300);

  // The chat tab with both buttons and the quick strip, then the platform dialog over it.
  profileLinks().other_platform2 = QStringLiteral("https://www.tavrin.example/download/desktop?channel=chat");
  appEventBus().fire(ChatHomeTabEvent{0});
  settle(300);
  EXPECT_TRUE(window_->grab().toImage().save(QStringLiteral(TAVRIN_BINARY_DIR "/chat_home_chat.png")));
  home()->onPlatformTap();
  // Gives the dialog time to open fully before the picture is taken.
  settle(400);
  EXPECT_TRUE(window_->grab().toImage().save(QStringLiteral(TAVRIN_BINARY_DIR "/chat_home_platform.png")));
}

}  // namespace
