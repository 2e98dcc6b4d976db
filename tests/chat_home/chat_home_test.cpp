// The chat home: the inner tab it starts on, the tab events, the main chat's focus, the bar's
// buttons and elevation, the settings sheet's close steps, the platform dialog, the dialog
// slide and the quick strip.

#include <QtCore/QJsonArray>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractButton>
#include <cstdio>

#include "app/core/category_tabs.h"
#include "app/core/event_bus.h"
#include "app/features/chat/bots_page.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/features/chat/chat_list_widget.h"
#include "app/features/chat/chat_page.h"
#include "app/state/events.h"
#include "app/state/module_kind.h"
#include "app/widgets/animation/dialog_slide_transition.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/quick_access.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/chat_home/chat_home_fixture.h"
#include "tests/support/cpu_budget.h"
#include "tests/support/cpu_time.h"

using namespace chathome;
using localbackend::Reply;
using localbackend::Request;

namespace {

class ChatHomeTest : public ChatHomeFixture {};

TEST_F(ChatHomeTest, EmbedsTheMainChatFromTheChatRoute) {
  ChatHomePage* page = openHome();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(StandInChatPage::built.size(), 1u);
  const RouteArgs& args = StandInChatPage::built.front();
  EXPECT_EQ(args.value("isMain"), QVariant(true));
  EXPECT_EQ(args.value("bot_info").toMap().value("bot_id"), QVariant("1"));
  EXPECT_EQ(args.value("bot_info").toMap().value("title"), QVariant("聊天"));
  ASSERT_NE(mainChat(), nullptr);
  EXPECT_TRUE(mainChat()->logic->state.isMain);
  EXPECT_EQ(page->shownBody(), 0);
  EXPECT_TRUE(logic()->state.firstTabShown.get());
}

// The jump is made while no home exists yet, so the module has to reach the controller as its
// starting state; no event can move a tab that has not been built.
TEST_F(ChatHomeTest, AChatBotJumpStartsOnTheBotsTab) {
  ChatHomePage* page = openHome(QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat_bot"))}});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(logic()->state.tabController->index(), 1);
  EXPECT_EQ(logic()->state.pageController->page.get(), 1);
  EXPECT_FALSE(logic()->state.firstTabShown.get());
  EXPECT_EQ(page->shownBody(), 1);
  EXPECT_EQ(logic()->state.moduleInfo->type, "chat_bot");
}

// Every row starts from inner tab 1, so a 0 proves a move, while a 1 means the event led to the
// bots tab or was ignored.
TEST_F(ChatHomeTest, TabChangeEventsMoveTheInnerTab) {
  struct Case {
    const char* name;
    TabType tab;
    std::optional<QVariantMap> data;
    int innerTab;  // from inner tab 1
  };
  // The module may arrive as a ModuleInfo or as a plain map with a "type". "chat_bot" leads to tab
  // 1, "chat" and "text2image" to tab 0. An event for another frame tab is ignored even when it
  // names the chat module, and so is one with no data, no module or a module that is neither kind,
  // such as 7.
  const Case cases[] = {
      {"bots module", TabType::chat, QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat_bot"))}}, 1},
      {"chat module", TabType::chat, QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat"))}}, 0},
      {"other module", TabType::chat, QVariantMap{{"module_info", QVariant::fromValue(moduleOf("text2image"))}}, 0},
      {"chat module as a map", TabType::chat, QVariantMap{{"module_info", QVariantMap{{"type", "chat"}}}}, 0},
      {"another frame tab", TabType::create, QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat"))}}, 1},
      {"no module", TabType::chat, QVariantMap{{"index", 1}}, 1},
      {"no data", TabType::chat, std::nullopt, 1},
      {"module of the wrong kind", TabType::chat, QVariantMap{{"module_info", 7}}, 1},
  };
  openHome();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logic()->switchTab(1);
    // The move back to tab 1 has to finish first, or the event would meet an animation that is
    // still running.
    settle(300);
    appEventBus().fire(TabChangeEvent{0, c.tab, c.data});
    settle(300);
    // The tab controller, the page controller, the firstTabShown flag and the visible body are
    // separate pieces of state that must agree after each move.
    EXPECT_EQ(logic()->state.tabController->index(), c.innerTab);
    EXPECT_EQ(logic()->state.pageController->page.get(), c.innerTab);
    EXPECT_EQ(logic()->state.firstTabShown.get(), c.innerTab == 0);
    EXPECT_EQ(home()->shownBody(), c.innerTab);
  }
}

// The probe stands for the input's focus and counts each unfocus() call, which shows both that
// leaving drops the focus and that returning does not touch it.
TEST_F(ChatHomeTest, ChatHomeTabEventsAndTabTapsSwitchAndLeavingDropsTheFocus) {
  ChatHomePage* page = openHome();
  std::shared_ptr<FocusProbe> focus = mainChat()->focus;
  AppBar* bar = page->appBar();

  appEventBus().fire(ChatHomeTabEvent{1});
  settle(300);
  EXPECT_EQ(logic()->state.tabController->index(), 1);
  EXPECT_EQ(page->shownBody(), 1);
  EXPECT_FALSE(focus->focused) << "leaving the chat drops its input's focus";
  EXPECT_FALSE(page->settingsButton()->isVisible());
  EXPECT_DOUBLE_EQ(bar->elevation(), 0.3);

  // Sets the flag directly, as if the user had gone back to the input; this leaves the drop count
  // alone, so the count taken next is the one to compare with.
  focus->focused = true;
  const int drops = focus->drops;
  appEventBus().fire(ChatHomeTabEvent{0});
  settle(300);
  EXPECT_EQ(page->shownBody(), 0);
  EXPECT_EQ(focus->drops, drops) << "coming back keeps the focus";
  EXPECT_TRUE(page->settingsButton()->isVisible());
  EXPECT_DOUBLE_EQ(bar->elevation(), 0);

  // A tap on the bots label goes through the event too.
  TabBarView* tabs = page->tabBar();
  // The click goes to the middle of the label's own rectangle, because the tab bar is one widget
  // that works out the tab from the position.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  settle(300);
  EXPECT_EQ(page->shownBody(), 1);
  EXPECT_FALSE(focus->focused);
  EXPECT_FALSE(page->settingsButton()->isVisible());
  // Tapping the selected tab again changes nothing visible.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  settle(300);
  EXPECT_EQ(page->shownBody(), 1);
  EXPECT_EQ(logic()->state.tabController->index(), 1);
}

TEST_F(ChatHomeTest, TabLabelsHave40UnitsBeforeAnd20AfterUnderAHighlighterShortOfTheirEnd) {
  ChatHomePage* page = openHome();
  TabBarView* tabs = page->tabBar();
  ASSERT_EQ(tabs->titles().size(), 2);
  for (int i = 0; i < 2; ++i) {
    // Turning the integer rectangle into a QRectF matters for the right edge: QRect::right() is
    // one pixel short of it, while QRectF::right() is left plus width.
    const QRectF tab = QRectF(tabs->tabRect(i)), label = tabs->labelRect(i);
    // The tab's edges are whole pixels while su(40) can be a fraction, hence the tolerance of one
    // pixel.
    EXPECT_NEAR(label.left() - tab.left(), su(40), 1.0) << "tab " << i;
    EXPECT_NEAR(tab.right() - label.right(), su(20), 1.0) << "tab " << i;
  }
  // The selected label's highlighter: from its left edge to 4 pixels short of its right edge.
  const QRectF label = tabs->labelRect(0), bar = tabs->indicatorRect();
  EXPECT_NEAR(bar.left(), label.left(), 0.5);
  EXPECT_NEAR(bar.right(), label.right() - 4, 0.5);
  EXPECT_NEAR(bar.height(), su(10), 0.5);
  EXPECT_NEAR(tabs->height() - bar.bottom(), su(28), 0.5);
}

// Uses a controller of its own under a tag, without a page, so that only the registry's removal
// can end its subscriptions.
TEST_F(ChatHomeTest, TheControllersCloseStepEndsItsSubscriptions) {
  auto standalone = registry().put<AiLiaotianLogic>(std::make_shared<AiLiaotianLogic>(), "standalone");
  standalone->setupTabs(0);
  appEventBus().fire(ChatHomeTabEvent{1});
  settle(300);
  // Shows that the controller was listening before the removal; without this the last check would
  // also hold for one that never subscribed.
  ASSERT_EQ(standalone->state.tabController->index(), 1);
  // The local shared pointer keeps the object alive after the registry lets go of it, so its state
  // can still be read below.
  registry().remove<AiLiaotianLogic>("standalone");
  appEventBus().fire(ChatHomeTabEvent{0});
  // Either of the two events would take a listening controller back to tab 0, so an index still at
  // 1 covers both subscriptions.
  appEventBus().fire(TabChangeEvent{0, TabType::chat, QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat"))}}});
  settle(300);
  EXPECT_EQ(standalone->state.tabController->index(), 1);
}

// The way the sheet closes decides only whether the sessions go; the settings are fetched and read
// again in all three rows, even when the sheet is dismissed without a result.
TEST_F(ChatHomeTest, TheSettingsSheetClearsOnClearAndReloadsAlways) {
  struct Case {
    const char* name;
    std::optional<QString> result;  // none: dismissed
    bool cleared;
  };
  const Case cases[] = {{"clear", QString("clear"), true}, {"other result", QString("keep"), false},
                        {"dismissed", std::nullopt, false}};
  ChatHomePage* page = openHome();
  std::shared_ptr<ChatLogic> chat = mainChat()->logic;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh session, since the "clear" row leaves the list empty and the rows
    // after it must show that theirs survives.
    chat->state.sessions = {std::make_shared<ChatSession>()};
    chat->state.qaEnabled = false;
    // The stored flag is on while the one in the state is off, so the state can turn true only if
    // the settings are read again after the sheet closes.
    prefs().setBool(QStringLiteral("CHAT_SETTING_QA"), true);
    // Earlier loads have already asked for the configuration, so a new request shows only as a
    // count above this one.
    const size_t configs = backend_.requestsTo("/chatV2/config").size();
    QTest::mouseClick(page->settingsButton(), Qt::LeftButton);
    settle(400);
    ASSERT_TRUE(router_->top().modal) << "the sheet is open";
    if (c.result)
      router_->back(*c.result);
    else
      router_->back();
    settle(400);
    EXPECT_FALSE(router_->top().modal);
    EXPECT_EQ(chat->state.sessions.isEmpty(), c.cleared);
    EXPECT_TRUE(pumpUntil([&] { return backend_.requestsTo("/chatV2/config").size() > configs; }, 5000));
    // The predicate steps the fake clock itself, because waiting in real time does not move
    // anything that is timed by that clock.
    EXPECT_TRUE(pumpUntil([&] {
      settle(16);
      return chat->state.qaEnabled;
    }, 5000)) << "the settings are read again";
    prefs().setBool(QStringLiteral("CHAT_SETTING_QA"), false);
  }
}

TEST_F(ChatHomeTest, ThePlatformDialogCopiesTheLinkAndClosesBeforeTheToast) {
  const QString link = QStringLiteral("https://www.tavrin.example/dl?os=mac&ch=chat#top");
  ChatHomePage* page = openHome();
  EXPECT_FALSE(page->platformButton()->isVisible()) << "no link, no button";
  profileLinks().other_platform2 = link;
  // The links are a plain global that notifies nobody; the update makes the page look at them
  // again.
  logic()->update();
  settle(16);
  ASSERT_TRUE(page->platformButton()->isVisible());

  std::shared_ptr<FocusProbe> focus = mainChat()->focus;
  QTest::mouseClick(page->platformButton(), Qt::LeftButton);
  // Checked before any clock step, so the focus must already be gone when the click handler
  // returns.
  EXPECT_FALSE(focus->focused) << "the focus goes before the dialog";
  settle(150);
  QList<Overlay> open = overlayHost()->openOverlays();
  ASSERT_EQ(open.size(), 1);
  // The handle is kept apart from the list, so it can still be asked whether the dialog is open
  // once the dialog has been closed.
  const Overlay dialog = open.front();
  auto* copy = dialog.content()->findChild<QAbstractButton*>("platform_copy");
  ASSERT_NE(copy, nullptr);
  settle(250);

  // Starts as true so that a toast that never comes fails the check as well.
  bool openAtToast = true;
  // Takes the place of the recorder's hook to sample the dialog at the very moment of the toast.
  // It still appends to the recorder's list, which the check on the text reads.
  backendHooks().showToast = [&](const QString& t, int, QPointF) {
    openAtToast = dialog.isOpen();
    hooks_.toasts.append(t);
  };
  // Emptied first, so that a link left over from earlier cannot pass for the copied one.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
  EXPECT_EQ(hooks_.toasts, QStringList{"复制成功"});
  EXPECT_FALSE(openAtToast) << "closed before the toast";
  settle(300);
  EXPECT_TRUE(overlayHost()->openOverlays().isEmpty());
}

// Needs neither frame nor back end: a transition over one child, 300 pixels high, and a fake clock
// for the run backwards.
TEST(DialogSlideTransitionTest, SlidesUpAndFadesInOverItsAnimation) {
  struct Case {
    double t;
    double shift;    // of the child's height
    double opacity;
  };
  const double half = DialogSlideTransition::curve()(0.5);
  // The shift is 0.8 of the height times what the curve has left to go, and the opacity is the
  // curve itself. At 0 the child stands 0.8 x 300 = 240 pixels down and is invisible; at 1 it is
  // in place and opaque.
  const Case cases[] = {{0, 0.8, 0}, {0.5, 0.8 * (1 - half), half}, {1, 0, 1}};
  FakeClock clock;
  auto animation = std::make_shared<AnimationController>(200);
  auto* child = new QWidget;
  DialogSlideTransition slide(animation, child);
  slide.resize(400, 300);
  animation->setValue(0.25);  // each row's value is then a change
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_DOUBLE_EQ(DialogSlideTransition::offsetAt(c.t).y(), c.shift);
    EXPECT_DOUBLE_EQ(DialogSlideTransition::offsetAt(c.t).x(), 0);
    EXPECT_DOUBLE_EQ(DialogSlideTransition::opacityAt(c.t), c.opacity);
    animation->setValue(c.t);
    EXPECT_EQ(child->y(), int(std::lround(c.shift * 300))) << "the child itself moves, so taps follow it";
  }
  // Half-way back on the close: the same curve backwards.
  animation->setValue(1);
  animation->reverse();
  // The controller runs for 200 ms, so 100 ms is the middle of the close; the 200 ms after that go
  // past its end, and the child rests at 240 again.
  testsupport::stepFrames(clock, 100);
  EXPECT_GT(child->y(), 0);
  testsupport::stepFrames(clock, 200);
  EXPECT_EQ(child->y(), int(std::lround(0.8 * 300)));
}

// ---- Where the home meets the real chat page

class RealChatHomeTest : public ChatHomeFixture {
  // This is the place for the flag: SetUp has put it back to false shortly before and builds the
  // frame right after, and the "/chat" factory reads it at each build.
  void beforeFrame() override { useRealChat = true; }
};

TEST_F(RealChatHomeTest, TheMainChatLosesItsFocusOnLeavingAndClearsOnTheSheetsClear) {
  ChatHomePage* page = openHome();
  auto* chat = dynamic_cast<ChatPage*>(page->mainChatPage());
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(pumpUntil([&] {
    settle(16);
    return chat->isOpened();
  }, 5000));
  // The home's arguments make it the main chat of bot "1", the controller the home finds.
  EXPECT_TRUE(chat->isMainChat());
  EXPECT_TRUE(chat->logic()->state.isMain);
  EXPECT_EQ(chat->logic()->botId(), "1");
  // The home reaches the chat through its own lookup; had the page registered under another bot's
  // tag, the focus and clear steps below would not reach it.
  EXPECT_EQ(logic()->mainChat(), chat->logic());
  EXPECT_EQ(chat->appBar(), nullptr) << "the home's bar is the only one";

  struct Leave {
    const char* name;
    std::function<void()> leave;
  };
  const Leave leaves[] = {
      {"tab event", [] { appEventBus().fire(ChatHomeTabEvent{AiLiaotianLogic::kBotsTab}); }},
      {"tab tap", [page] {
         QTest::mouseClick(page->tabBar(), Qt::LeftButton, {}, page->tabBar()->tabRect(AiLiaotianLogic::kBotsTab).center());
       }},
  };
  ChatInputField* field = chat->inputBar()->field();
  for (const Leave& l : leaves) {
    SCOPED_TRACE(l.name);
    appEventBus().fire(ChatHomeTabEvent{AiLiaotianLogic::kMainChatTab});
    settle(300);
    // A widget gets the keyboard focus only in an active window, so the window is activated before
    // the field asks for it, and the wait confirms that the field has it before the leave is
    // tried.
    window_->activateWindow();
    QApplication::setActiveWindow(window_.get());
    field->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }, 2000));
    l.leave();
    settle(300);
    EXPECT_EQ(page->shownBody(), AiLiaotianLogic::kBotsTab);
    EXPECT_FALSE(field->hasFocus()) << "the field itself gives up its focus";
  }

  // The sheet's "clear" empties the page's own list, then the settings are read again.
  appEventBus().fire(ChatHomeTabEvent{AiLiaotianLogic::kMainChatTab});
  settle(300);
  auto session = std::make_shared<ChatSession>();
  session->id = 9;
  session->type = QStringLiteral("user");
  chat->logic()->state.sessions = {session};
  chat->logic()->update();
  settle(32);
  // Two items: the intro and the one session, so the count can later fall to 1 but not to 0.
  ASSERT_EQ(chat->list()->itemCount(), 2);
  const size_t configs = backend_.requestsTo("/chatV2/config").size();
  QTest::mouseClick(page->settingsButton(), Qt::LeftButton);
  settle(400);
  ASSERT_TRUE(router_->top().modal) << "the sheet is open";
  router_->back(QStringLiteral("clear"));
  settle(400);
  EXPECT_TRUE(chat->logic()->state.sessions.isEmpty());
  EXPECT_TRUE(pumpUntil([&] {
    settle(16);
    return chat->list()->itemCount() == 1;
  }, 2000)) << "only the intro is left";
  EXPECT_TRUE(pumpUntil([&] { return backend_.requestsTo("/chatV2/config").size() > configs; }, 5000));
}

// ---- The quick strip

// The strip goes into the real chat page's slot above its input area.
class QuickButtonsTest : public ChatHomeFixture {
  void beforeFrame() override { useRealChat = true; }
};

// The lists are compared in order, so a kind that is moved, added or missing fails the check. The
// second button's label belongs to the second type, "chat_bot".
TEST_F(QuickButtonsTest, KeepsKindsTheAppOpensInOrderAboveTheInput) {
  ChatHomePage* page = openHome();
  ASSERT_TRUE(pumpUntil([&] { return !logic()->state.quickButtons.get().isEmpty(); }, 5000));
  QStringList types;
  for (const ModuleInfo& m : logic()->state.quickButtons.get()) types << m.type;
  EXPECT_EQ(types, (QStringList{"text2image", "chat_bot", "music_lyrics", "sora_daihuo"}));
  settle(32);
  QuickAccess* strip = page->quickStrip();
  ASSERT_EQ(strip->buttons().size(), 4);
  EXPECT_EQ(strip->buttons()[1]->text(), "智能体");
  auto* chat = dynamic_cast<ChatPage*>(page->mainChatPage());
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->aboveInput(), strip);
  ASSERT_TRUE(strip->isVisible());
  EXPECT_GT(strip->height(), 0);
  EXPECT_GT(strip->width(), chat->width() / 2);
  // Between the list and the input area: above the field's pill, with only the area's inner
  // margin between them, and below the list.
  const int stripBottom = strip->mapTo(page, QPoint(0, strip->height())).y();
  const int barTop = chat->inputBar()->mapTo(page, QPoint(0, 0)).y();
  EXPECT_LE(stripBottom, barTop);
  EXPECT_LT(barTop - stripBottom, suPx(40)) << "the strip stands right above the input";
  EXPECT_GE(strip->mapTo(page, QPoint(0, 0)).y(), chat->list()->mapTo(page, QPoint(0, chat->list()->height())).y());
}

TEST_F(QuickButtonsTest, AFailedOrBrokenAnswerLeavesTheStripAsItWas) {
  struct Case {
    const char* name;
    Reply reply;
  };
  // Comes first in the two mixed lists, so a reader that kept items up to the broken one would
  // show one button instead of the old four.
  const QJsonObject good{{"type", "sora"}, {"quick_button_title", "视频"}};
  const Case cases[] = {
      {"refused", Reply::failure(10500, "忙")},
      {"no list", Reply::ok(QJsonObject{{"buttons", "text2image"}})},
      {"an item that is no map", Reply::ok(QJsonObject{{"buttons", QJsonArray{good, 5}}})},
      {"a field of the wrong kind", Reply::ok(QJsonObject{{"buttons", QJsonArray{good, QJsonObject{{"type", 3}}}}})},
  };
  ChatHomePage* page = openHome();
  ASSERT_TRUE(pumpUntil([&] { return logic()->state.quickButtons.get().size() == 4; }, 5000));
  // Taken after the first good answer; an empty list here would let a handler that clears the
  // strip on failure pass.
  const QList<ModuleInfo> before = logic()->state.quickButtons.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.on(kQuick, [&](const Request&) { return c.reply; });
    // Returns once the fetch has ended, so the comparison sees the state after the bad answer was
    // handled.
    waitFor(logic()->fetchButtons());
    EXPECT_EQ(logic()->state.quickButtons.get(), before);
    EXPECT_TRUE(hooks_.toasts.isEmpty()) << "silent";
  }
  EXPECT_EQ(page->quickStrip()->buttons().size(), 4);
}

// A hostile answer of 82,352 buttons: the strip holds what a user could scroll through, the
// GUI thread's own time stays under a second, and a button still opens its module.
TEST_F(QuickButtonsTest, AFloodOfButtonsIsCutToWhatTheStripCanHold) {
  // The titles are running numbers and the kinds repeat in a cycle, so any button shown can be
  // traced to its place in the answer: item 7 is titled "7" and has kind 7 of the list.
  constexpr int kFlood = 82352;
  ChatHomePage* page = openHome();
  ASSERT_TRUE(pumpUntil([&] { return logic()->state.quickButtons.get().size() == 4; }, 5000));
  const QList<ModuleKind> kinds = allModuleKinds();
  QJsonArray flood;
  for (int i = 0; i < kFlood; ++i)
    flood.append(QJsonObject{{"type", kinds[i % kinds.size()].key()}, {"quick_button_title", QString::number(i)}});
  // In the clear: what is measured is the strip's handling, not the client's deciphering.
  backend_.on(kQuick, [flood](const Request&) {
    Reply reply = Reply::ok(QJsonObject{{"buttons", flood}});
    reply.cipher = Reply::Cipher::Never;
    return reply;
  });
  QuickAccess* strip = page->quickStrip();

  // Counts this thread's processor time and not the time on the wall, so sleeping until the answer
  // arrives costs nothing.
  const double cpuStart = testsupport::threadCpuMs();
  waitFor(logic()->fetchButtons(), 120000);
  // Layout and painting are part of the measurement, since a strip with too many buttons would
  // cost its time there as well as in parsing.
  settle(32);
  window_->repaint();
  const double cpuMs = testsupport::threadCpuMs() - cpuStart;
  std::printf("[ bound    ] %d quick buttons handled in %.0f ms of GUI-thread CPU\n", kFlood, cpuMs);
  RecordProperty("quick_buttons_cpu_ms", int(cpuMs));
  EXPECT_LT(cpuMs, testsupport::cpuBudgetMs(1000));

  // The answer's first buttons, in its order, and no more.
  const QList<ModuleInfo> shown = logic()->state.quickButtons.get();
  ASSERT_EQ(shown.size(), AiLiaotianLogic::kMaxQuickButtons);
  for (int i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].quick_button_title, QString::number(i));
  ASSERT_EQ(strip->buttons().size(), AiLiaotianLogic::kMaxQuickButtons);
  EXPECT_TRUE(strip->isVisible());
  EXPECT_GT(strip->height(), 0);

  QList<ModuleInfo> opened;
  setQuickModuleOpener([&](const ModuleInfo& m) { opened << m; });
  QTest::mouseClick(strip->buttons()[7], Qt::LeftButton);
  // Put back before the checks, because a failing ASSERT returns at once and would leave an opener
  // that refers to a local list.
  setQuickModuleOpener({});
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].type, kinds[7].key());
  EXPECT_EQ(opened[0].title, "7") << "the quick title stands in for the missing one";
}

// The refusal has to be in place before the home is opened, as the home sends its first request
// for the buttons while it is being built.
class QuickButtonsFailTest : public ChatHomeFixture {
  void beforeFrame() override {
    useRealChat = true;
    backend_.on(kQuick, [](const Request&) { return Reply::failure(10500, "忙"); });
  }
};

TEST_F(QuickButtonsFailTest, AFailureAtTheStartLeavesTheRowEmpty) {
  ChatHomePage* page = openHome();
  // openHome() has already waited for the refused answer, so the empty row is the result of the
  // failure and not of a request still on its way.
  settle(32);
  EXPECT_TRUE(logic()->state.quickButtons.get().isEmpty());
  EXPECT_FALSE(page->quickStrip()->isVisible());
  EXPECT_EQ(page->quickStrip()->height(), 0);
}

}  // namespace
