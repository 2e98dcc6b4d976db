// The page's start (bot direct or as bot_info, the main flag, the input limit), the tile beside
// the input with the picture action, and two pages of one bot sharing its controller.

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "app/core/animation.h"
#include "app/core/translations.h"
#include "app/features/chat/chat_input_bar.h"
#include "app/shell/app_logic.h"
#include "app/shell/connectivity.h"
#include "app/state/app_state.h"
#include "app/widgets/animation/sliding_panel.h"
#include "app/widgets/controls/app_bar.h"
#include "tests/chat_page/chat_page_fixture.h"

namespace {

using chatpage::bot;
using chatpage::mainArgs;
using chatpage::pushedArgs;

class PageStartTest : public chatpage::PageFixture {};

TEST_F(PageStartTest, StartTable) {
  struct Case {
    const char* name;
    RouteArgs args;
    bool main;
    int maxLength;
  };
  // The second argument of bot() is the input limit as text. "120" is taken as it stands, while
  // "", "0", "abc" and "-5" all end at 9999. The main flag is true only when isMain holds a real
  // true: without the key it is false, and so it is for the string "yes".
  const std::vector<Case> cases = {
      {"bot direct", mainArgs(bot("d", "")), true, 9999},
      {"bot direct, isMain false", {{"bot", QVariant::fromValue(bot("d2"))}, {"isMain", false}}, false, 9999},
      {"bot_info without isMain", pushedArgs(bot("p", "0")), false, 9999},
      {"bot_info isMain true", {{"bot_info", QVariant::fromValue(bot("p2", "120"))}, {"isMain", true}}, true, 120},
      {"max_length abc", pushedArgs(bot("p3", "abc")), false, 9999},
      {"max_length -5", pushedArgs(bot("p4", "-5")), false, 9999},
      {"isMain of the wrong type", {{"bot_info", QVariant::fromValue(bot("p5"))}, {"isMain", QStringLiteral("yes")}}, false, 9999},
  };
  for (const Case& c : cases) {
    ChatPage* page = build(c.args);
    EXPECT_EQ(page->isMainChat(), c.main) << c.name;
    // The flag is kept twice, on the page and in the controller's state. They agree here because
    // the page owns its controller; a pushed chat that borrows the main chat's controller has them
    // differ.
    EXPECT_EQ(page->logic()->state.isMain, c.main) << c.name;
    EXPECT_TRUE(page->ownsLogic()) << c.name;
    EXPECT_EQ(page->maxInputLength(), c.maxLength) << c.name;
    EXPECT_EQ(page->inputBar()->maxLength(), c.maxLength) << c.name;
    // Only a chat of its own has the top bar, with the bot's title.
    EXPECT_EQ(page->appBar() != nullptr, !c.main) << c.name;
    EXPECT_EQ(page->tag(), chatHeroTag(page->logic()->botId())) << c.name;
    EXPECT_TRUE(registry().isRegistered<ChatLogic>(page->tag())) << c.name;
    // Copied while the page is there, since the lookup after the drop still needs the key.
    const QString tag = page->tag();
    dropPage(page);
    // The registering page removes its controller.
    EXPECT_FALSE(registry().isRegistered<ChatLogic>(tag)) << c.name;
  }
  logic.reset();
}

TEST_F(PageStartTest, DialogueAreaAfterTheFirstFrame) {
  struct Case {
    const char* name;
    RouteArgs args;
    bool banner;
    double bottomUnits;
  };
  // The expected heights are in units and go through su() before the comparison: 282 for the main
  // chat, 80 more under the banner (362), and 226 for the bot chat, which has no 56 part.
  const std::vector<Case> cases = {
      {"main chat", mainArgs(bot("a")), false, 70 + 136 + 20 + 56},
      {"main chat under the banner", mainArgs(bot("b")), true, 80 + 70 + 136 + 20 + 56},
      {"bot chat", pushedArgs(bot("c")), false, 70 + 136 + 20},
  };
  AppState& app = AppLogic::ensureRegistered()->state;
  for (const Case& c : cases) {
    // Set before the page is built, so that its first layout already counts the banner.
    app.bannerVisible.set(c.banner);
    ChatPage* page = build(c.args);
    ASSERT_TRUE(settleUntil([&] { return page->isReady(); })) << c.name;
    EXPECT_NEAR(page->bottomArea(), su(c.bottomUnits), 1e-6) << c.name;
    // The floor is measured from the window's height, not the page's. For the plain main chat 88 +
    // 282 = 370 units come off it.
    EXPECT_NEAR(page->logic()->state.listFloor, window->height() - su(88) - su(c.bottomUnits), 1e-6) << c.name;
    dropPage(page);
  }
  app.bannerVisible.set(false);
  logic.reset();
}

TEST_F(PageStartTest, AStripAboveTheInputArea) {
  ChatPage* page = open(mainArgs(bot("1")));
  auto* strip = new QWidget;
  strip->setFixedHeight(40);
  page->setAboveInput(strip);
  settle();
  const int stripBottom = strip->mapTo(page, QPoint(0, strip->height())).y();
  // Positions are compared in the page's coordinates. A y equal to a widget's height is the first
  // row below it, so "at most" lets neighbours touch but not overlap.
  EXPECT_LE(page->list()->mapTo(page, QPoint(0, page->list()->height())).y(), strip->mapTo(page, QPoint()).y());
  EXPECT_LE(stripBottom, page->inputBar()->mapTo(page, QPoint()).y());
  // A QPointer turns null when its object is destroyed, so this tells a deleted strip from one
  // that was merely hidden or taken out of the layout.
  QPointer<QWidget> gone(strip);
  page->setAboveInput(nullptr);
  chatpage::flushDeletes();
  EXPECT_TRUE(gone.isNull());
}

TEST_F(PageStartTest, TileRule) {
  using T = ChatPage::Tile;
  using S = ChatImageStatus;
  struct Case {
    const char* name;
    bool answering;
    QString text;
    S picture;
    T tile;
  };
  // The rows fix an order of precedence. Answering wins over everything and gives stop; then a
  // failed picture gives more, even beside text; then text or an uploaded picture gives send; what
  // remains gives more. Blanks count as text here, so "   " shows send.
  const std::vector<Case> cases = {
      {"answering", true, "问", S::uploaded, T::stop},
      {"answering, empty", true, "", S::none, T::stop},
      {"text, no picture", false, "问", S::none, T::send},
      {"text, uploading", false, "问", S::uploading, T::send},
      {"text, uploaded", false, "问", S::uploaded, T::send},
      {"text, failed", false, "问", S::failed, T::more},
      {"spaces only", false, "   ", S::none, T::send},
      {"empty, uploaded", false, "", S::uploaded, T::send},
      {"empty, uploading", false, "", S::uploading, T::more},
      {"empty, failed", false, "", S::failed, T::more},
      {"empty, none", false, "", S::none, T::more},
  };
  for (const Case& c : cases) EXPECT_EQ(ChatPage::tileFor(c.answering, c.text, c.picture), c.tile) << c.name;

  // The page shows what the rule says and a tap on more opens the extra panel.
  ChatPage* page = open(mainArgs(bot("1")));
  settle();
  EXPECT_EQ(page->shownTile(), T::more);
  page->tapTile();
  EXPECT_TRUE(page->logic()->state.panelOpen);
  // The flag flips at the tap but the panel still has to slide. Waiting for the full opening means
  // that the dismissed state awaited at the end comes from a real closing.
  ASSERT_TRUE(settleUntil([&] { return page->extraPanel()->controller().isCompleted(); }));
  page->logic()->calcLines(QStringLiteral("你好"));
  EXPECT_EQ(page->shownTile(), T::send);
  // Typing closes the panel.
  window->activateWindow();
  // Qt gives a widget the keyboard only in the active window; in an inactive one setFocus() would
  // just be remembered for later.
  QApplication::setActiveWindow(window.get());
  page->inputBar()->field()->setFocus();
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.panelOpen; }));
  ASSERT_TRUE(settleUntil([&] { return page->extraPanel()->controller().isDismissed(); }));
}

QString writePicture(const QString& path) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
  // value. If saving fails the test is marked failed, but the path is still returned.
  EXPECT_TRUE(image.save(path, "JPG"));
  return path;
}

TEST_F(PageStartTest, PictureActionUploadsThenFocusesTheInput) {
  const QString picked = writePicture(dir.filePath(QStringLiteral("photo.jpg")));
  int selectorCalls = 0;
  // Answers at once with the prepared file, so no dialog opens, and counts the calls so that the
  // refused pick below can be shown not to have reached the selector.
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("file_selector"), [&](const QString&, const QVariant&, tavrin::MethodResult result) {
        ++selectorCalls;
        result(tavrin::ChannelReply::success(picked));
      });
  ChatPage* page = open(mainArgs(bot("1")));
  window->activateWindow();
  QApplication::setActiveWindow(window.get());
  settle();
  Task<> pick = page->pickPicture();
  ASSERT_TRUE(settleUntil([&] { return pick.isDone(); }));
  EXPECT_EQ(selectorCalls, 1);
  EXPECT_EQ(page->logic()->state.imageStatus, ChatImageStatus::uploaded);
  // The state now holds a web address in place of the local path that the selector returned.
  EXPECT_TRUE(page->logic()->state.pickedImage.get().image.startsWith(QStringLiteral("http")));
  EXPECT_TRUE(page->inputBar()->field()->hasFocus());
  // Compares the two counts only: every busy sign shown was also taken down, however many there
  // were.
  EXPECT_EQ(hooks.busyDismissed, hooks.busyShown);
  // Uploaded and no text: the send tile.
  EXPECT_EQ(page->shownTile(), ChatPage::Tile::send);

  // While a question is answered the action only says so.
  hooks.toasts.clear();
  page->logic()->state.generating = true;
  Task<> refused = page->pickPicture();
  // Nothing settles between the call and this check, so the refusal must finish within the call
  // itself.
  ASSERT_TRUE(refused.isDone());
  EXPECT_EQ(selectorCalls, 1);
  // Compares the whole list, so a second toast would fail too; that is why the list is cleared
  // first.
  EXPECT_EQ(hooks.toasts, QStringList{tr_("chat_toast_chating")});
  page->logic()->state.generating = false;
  // The handler holds references to this test's locals while the registry outlives them, so it is
  // replaced with an empty one before they go.
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("file_selector"), {});
}

// A pushed chat of the main chat's bot uses the main chat's controller and leaves it
// registered, subscribed and main when it closes.
TEST_F(PageStartTest, APushedChatOfTheMainBotLeavesTheMainChatWhole) {
  chatctl::FakeConnectivity net;
  ChatPage* home = open(mainArgs(bot("1")));
  const std::shared_ptr<ChatLogic> main = home->logic();
  // A sink appears once something listens for network changes. Without this wait the later change
  // could be sent to nobody.
  ASSERT_TRUE(settleUntil([&] { return !net.sinks.empty(); }));
  router->toNamed(QStringLiteral("/chat"), pushedArgs(bot("1")));
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/chat"); }));
  auto* pushed = dynamic_cast<ChatPage*>(router->top().widget);
  ASSERT_TRUE(pushed);
  ASSERT_TRUE(settleUntil([&] { return pushed->isOpened(); }));
  // Both pages have bot "1", so they arrive at the same tag and the second finds the controller
  // already registered.
  EXPECT_EQ(pushed->logic(), main);
  EXPECT_FALSE(pushed->ownsLogic());
  EXPECT_FALSE(pushed->isMainChat());
  EXPECT_TRUE(pushed->appBar());
  EXPECT_TRUE(main->state.isMain);  // no main flag copied in
  // There is one state for two pages, so its list handle follows the page on top and has to be
  // given back when that page closes.
  EXPECT_EQ(main->state.listController, pushed->list()->handle());
  settle();

  router->back();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  chatpage::flushDeletes();
  // The local pointer alone would keep the controller alive, so its registration and its closed
  // flag are checked separately.
  EXPECT_EQ(registry().tryFind<ChatLogic>(chatHeroTag(QStringLiteral("1"))), main);
  EXPECT_FALSE(main->isClosed());
  EXPECT_TRUE(main->state.isMain);
  // The main chat's views are back in the state.
  EXPECT_EQ(main->state.listController, home->list()->handle());

  // It still cancels its streams when the network goes.
  hooks.toasts.clear();
  main->state.generating = true;
  CancelToken token;
  // Stands for a running answer: its cancellation shows that the network change still reaches this
  // controller after the pushed page has gone.
  main->state.cancelTokens.insert(QStringLiteral("m1"), token);
  net.change({QStringLiteral("none")});
  ASSERT_TRUE(settleUntil([&] { return token.isCancelled(); }));
  EXPECT_TRUE(hooks.toasts.contains(tr_("global_chat_network_error")));
  main->state.generating = false;

  // And draws its divider.
  auto session = std::make_shared<ChatSession>();
  session->id = 42;
  session->type = QStringLiteral("user");
  session->msg_List << ChatMessage{};
  main->state.sessions = {session};
  // The divider is matched by session id, not by position. Session 42 is the only one and the
  // intro takes item 0, so the divider is looked for in item 1.
  main->state.dividerSession = 42;
  main->update();
  ASSERT_TRUE(settleUntil([&] {
    QWidget* item = home->list()->itemWidget(1);
    return item && item->findChild<QWidget*>(QStringLiteral("chat_divider"));
  }));
}

}  // namespace
