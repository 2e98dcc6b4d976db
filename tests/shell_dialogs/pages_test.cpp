/*
 * Opens pages through the studio's router and checks what leaves for the outside, what stays on
 * the route stack and how the app bar is laid out. In the web view tests the "url_launcher"
 * channel is answered by a recorder, so `launched` shows the outgoing side while `router_` shows
 * the page side. Time moves through `clock_`, directly or by `settle()`, which also runs deferred
 * deletes. Hence a closed page's controller is looked up after a settle, not right after the
 * close. The app bar tests build bars directly, without a route.
 */
#include <QtCore/QVariantMap>

#include "app/backend/backend_settings.h"
#include "app/core/log.h"
#include "app/shell/external_link.h"
#include "app/shell/webview_logic.h"
#include "app/widgets/controls/app_bar.h"
#include "tavrin/channels.h"
#include "tests/shell_dialogs/studio.h"
#include "tests/support/pump.h"

namespace {

using studio::StudioTest;
using tavrin::ChannelRegistry;
using tavrin::ChannelReply;

// "/webview" against a fake URL launcher that records what it is asked to open.
class WebViewTest : public StudioTest {
 protected:
  void SetUp() override {
    StudioTest::SetUp();
    // The lambda holds `this`, so it must be taken out of the process-wide registry before the
    // fixture dies; `TearDown` does that first.
    ChannelRegistry::instance().setMethodHandler(
        "url_launcher", [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          // One entry reads "method url mode". A missing key turns into empty text, so a call
          // without a mode would end in a space and fail an exact comparison.
          launched << method + " " + args.toMap().value("url").toString() + " " +
                          args.toMap().value("mode").toString();
          result(ChannelReply::success(launcherTakes));
        });
  }
  void TearDown() override {
    ChannelRegistry::instance().setMethodHandler("url_launcher", {});
    StudioTest::TearDown();
  }
  // Null when the top route is some other page, which is why the tests assert on it before using
  // it.
  WebViewPage* page() const { return dynamic_cast<WebViewPage*>(router_->top().widget); }

  QStringList launched;
  // Read at the moment of the call, so a test can flip it between two launches.
  bool launcherTakes = true;
};

TEST_F(WebViewTest, HandsAWebAddressToTheBrowserAndClosesItself800MsLater) {
  router_->toNamed("/detail");
  settle();
  router_->toNamed("/webview", {{"title", "用户协议"}, {"url", "https://example.com/agreement?lang=zh"}});
  WebViewPage* shown = page();
  ASSERT_TRUE(shown);
  // The launch has already happened when `toNamed` returns, with no clock step, and the query goes
  // out whole.
  EXPECT_EQ(launched, QStringList{"launch https://example.com/agreement?lang=zh platformDefault"});
  EXPECT_EQ(shown->appBar()->titleText(), "用户协议");
  EXPECT_FALSE(shown->logic()->state.ownTitle);
  // Copied because the page may be deleted by the later settle, while the tag is still needed to
  // ask the registry.
  const QString tag = shown->tag();
  // Holds because the clock has not moved since the push; an `advance` before this line would
  // break it.
  EXPECT_EQ(tag, QString::number(clock_.wallMs()));
  EXPECT_TRUE(registry().isRegistered<WebViewLogic>(tag));

  // Pins the delay from both sides: still open at 799 ms, closed at 799 + 1 = 800 ms.
  clock_.advance(799);
  EXPECT_EQ(router_->currentRouteName(), "/webview");
  clock_.advance(1);
  EXPECT_EQ(router_->currentRouteName(), "/detail");
  settle();
  EXPECT_FALSE(registry().isRegistered<WebViewLogic>(tag));
  EXPECT_EQ(router_->stackNames(), (QStringList{"/home", "/detail"}));
}

TEST_F(WebViewTest, RefusesAddressesThatAreNotWebAddressesAndStillCloses) {
  router_->toNamed("/webview", {{"url", "file:///etc/passwd"}});
  ASSERT_TRUE(page());
  // No title was passed, so the flag is set and the bar starts with empty text; the test above
  // passes one and gets false.
  EXPECT_TRUE(page()->logic()->state.ownTitle);
  EXPECT_EQ(page()->appBar()->titleText(), "");
  // A refused address gets the same 800 ms close, so the user is not left on an empty page.
  settle(800);
  EXPECT_TRUE(launched.isEmpty());
  EXPECT_EQ(router_->currentRouteName(), "/home");

  const std::pair<const char*, bool> table[] = {
      {"http://example.com", true},   {"HTTPS://example.com/a", true},
      {"https://", false},            {"file:///tmp/x", false},
      {"javascript:alert(1)", false}, {"mailto:a@example.com", false},
      {"tavrin://open", false},       {"/etc/passwd", false},
      {"", false},
  };
  for (const auto& [url, web] : table) EXPECT_EQ(isExternalLink(url), web) << url;
}

// Every external link leaves through one check: what goes out, in which mode, whether the
// launcher took it, and a log that keeps no query.
TEST_F(WebViewTest, ExternalLinkTable) {
  // The query sits behind 100,000 letters, so the row covers both the launch of a very long
  // address and the absence of its query from the log.
  const QString longAddress = "https://example.com/" + QString(100000, 'a') + "?sign=abc";
  struct Row {
    const char* name;
    QString address;
    LinkScope scope;
    const char* mode;  // nullptr: refused
  };
  // The scope decides about mail: the same mailto address goes out under `webOrMail` and is
  // refused under `web`. A mailto without a recipient is refused even where mail is allowed.
  const std::vector<Row> rows = {
      {"http", "http://example.com/a?sign=abc", LinkScope::web, "platformDefault"},
      {"https without host", "https://", LinkScope::web, nullptr},
      {"mailto allowed", "mailto:help@example.com", LinkScope::webOrMail, "externalApplication"},
      {"mailto not allowed", "mailto:help@example.com", LinkScope::web, nullptr},
      {"empty mailto", "mailto:", LinkScope::webOrMail, nullptr},
      {"javascript", "javascript:alert(1)", LinkScope::webOrMail, nullptr},
      {"file", "file:///etc/passwd", LinkScope::webOrMail, nullptr},
      {"a long address", longAddress, LinkScope::web, "platformDefault"},
  };
  for (const Row& row : rows) {
    // Clearing the list and making a new capture per row lets the counts below be exact; leftovers
    // of the row before would add to them.
    launched.clear();
    LogCapture logs;
    const bool taken = waitFor(openExternalLink(row.address, "link", row.scope));
    EXPECT_EQ(taken, row.mode != nullptr) << row.name;
    if (row.mode) {
      ASSERT_EQ(launched.size(), 1) << row.name;
      // The leading space makes the mode match as a whole last word.
      EXPECT_TRUE(launched[0].endsWith(QString(" ") + row.mode)) << row.name;
    } else {
      EXPECT_TRUE(launched.isEmpty()) << row.name;
    }
    // The second argument of `openExternalLink`, "link", opens the log text. One line is expected
    // per call, whether the address was opened or refused.
    EXPECT_EQ(logs.lines().filter(row.mode ? "link open " : "link refused ").size(), 1) << row.name;
    EXPECT_FALSE(logs.lines().join("\n").contains("sign=")) << row.name;
  }
  // The address passes the check here, so the false result can come from the launcher's answer
  // alone.
  launcherTakes = false;
  EXPECT_FALSE(waitFor(openExternalLink("https://example.com", "link"))) << "the launcher took nothing";
}

TEST_F(WebViewTest, WithoutAnAddressItOpensTheBackEndsBaseAddress) {
  router_->toNamed("/webview");
  ASSERT_TRUE(page());
  // The expected address is read from the settings, so the test holds whichever base is
  // configured.
  EXPECT_EQ(page()->logic()->state.url, backendSettings().apiBase);
  EXPECT_EQ(launched, QStringList{"launch " + backendSettings().apiBase + " platformDefault"});
}

TEST_F(WebViewTest, ClosedByTheUserFirstItNeverClosesThePageBelow) {
  router_->toNamed("/detail");
  settle();
  router_->toNamed("/webview", {{"url", "https://example.com"}});
  // 100 ms into the 800 ms wait, so the automatic close is still pending when the back button is
  // tapped.
  clock_.advance(100);
  ASSERT_TRUE(page());
  auto* back = page()->findChild<QWidget*>("app_bar_back");
  ASSERT_TRUE(back);
  tap(back);
  // Runs far past the 800 ms mark. A timer that simply popped the top route would take "/detail"
  // away and leave "/home" alone.
  settle(2000);
  EXPECT_EQ(router_->stackNames(), (QStringList{"/home", "/detail"}));
}

TEST_F(WebViewTest, TwoPagesOpenedInOneMillisecondKeepTheirOwnControllers) {
  router_->toNamed("/webview", {{"url", "https://a.example.com"}});
  WebViewPage* first = page();
  // The clock stands still through these pushes, so the wall time alone would give both web views
  // the same tag and they would share one controller.
  router_->toNamed("/detail");
  router_->toNamed("/webview", {{"url", "https://b.example.com"}});
  WebViewPage* second = page();
  ASSERT_TRUE(first && second && first != second);
  EXPECT_NE(first->tag(), second->tag());
  EXPECT_NE(first->logic(), second->logic());
  EXPECT_EQ(second->logic()->state.url, "https://b.example.com");
}

using RouteNamePageTest = StudioTest;

TEST_F(RouteNamePageTest, ShowsItsRouteNameAndItsBackButtonGoesBack) {
  router_->toNamed("/detail");
  settle();
  auto* shown = dynamic_cast<RouteNamePage*>(router_->top().widget);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->appBar()->titleText(), "/detail");
  auto* title = shown->appBar()->titleView();
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->isVisible());
  tap(shown->findChild<QWidget*>("app_bar_back"));
  settle();
  EXPECT_EQ(router_->currentRouteName(), "/home");
  EXPECT_EQ(router_->depth(), 1);
}

using AppBarTest = StudioTest;

TEST_F(AppBarTest, LeadingAndTitleTable) {
  struct Case {
    const char* name;
    // A function, not a value: the widgets a row needs are made when the row runs, just before
    // `buildAppBar` receives them.
    std::function<AppBarOptions()> options;
    bool backButton;
    const char* leadingName;  // a given leading view
    QString title;
    bool titleView;
  };
  auto named = [](const char* n) {
    auto* w = new QWidget();
    w->setObjectName(n);
    return w;
  };
  const Case cases[] = {
      {"no arguments: back button, no title", [] { return AppBarOptions{}; }, true, nullptr, "", false},
      {"title and titleView: only the text",
       [&] { return AppBarOptions{.title = "标题", .titleView = named("custom")}; }, true, nullptr, "标题", true},
      {"titleView alone", [&] { return AppBarOptions{.titleView = named("custom")}; }, true, nullptr, "", true},
      {"hideBack: empty leading", [] { return AppBarOptions{.hideBack = true}; }, false, nullptr, "", false},
      {"hideBack with a leading view",
       [&] { return AppBarOptions{.hideBack = true, .leading = named("mine")}; }, false, "mine", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AppBar> bar(buildAppBar(c.options()));
    // No layout sizes a bar without a parent, so the test gives it a width and its own hinted
    // height.
    bar->resize(1200, bar->sizeHint().height());
    EXPECT_EQ(bar->height(), 44);  // 88 units at 0.5
    EXPECT_EQ(bar->findChild<AppBarBackButton*>() != nullptr, c.backButton);
    if (c.leadingName) {
      EXPECT_EQ(bar->leadingView()->objectName(), c.leadingName);
    }
    // Leading has three outcomes: the back button, the given view, or null when the back button is
    // hidden and nothing replaces it.
    if (!c.backButton && !c.leadingName) {
      EXPECT_EQ(bar->leadingView(), nullptr);
    }
    EXPECT_EQ(bar->titleText(), c.title);
    EXPECT_EQ(bar->titleView() != nullptr, c.titleView);
    // `titleView()` is set for a text title as well, so the object name tells them apart. With
    // both "标题" and a custom view given, the text wins and "custom" is not found.
    EXPECT_EQ(bar->findChild<QWidget*>("custom") != nullptr, c.titleView && c.title.isEmpty());
  }
}

TEST_F(AppBarTest, TitleCentredActionsAtTheEndColoursFollowTheTheme) {
  auto* action = new QWidget();
  action->setFixedSize(60, 30);
  std::unique_ptr<AppBar> bar(buildAppBar({.title = "设置", .actions = {action}}));
  bar->resize(1200, bar->sizeHint().height());
  bar->show();
  EXPECT_NEAR(bar->titleView()->geometry().center().x(), 600, 1);
  // `QRect::right()` is inclusive: a 60 px action flush with the end of a 1200 px bar spans 1140
  // to 1199.
  EXPECT_EQ(action->geometry().right(), 1199);
  EXPECT_EQ(bar->leadingView()->geometry().left(), 0);
  EXPECT_EQ(bar->grab().toImage().pixelColor(300, 5), QColor(0xFF, 0xFF, 0xFF));
  // The same bar is grabbed again without being rebuilt, so its colour has to follow the theme
  // while it lives.
  setDarkTheme(true);
  EXPECT_EQ(bar->grab().toImage().pixelColor(300, 5), QColor(0x12, 0x12, 0x12));
}

}  // namespace
