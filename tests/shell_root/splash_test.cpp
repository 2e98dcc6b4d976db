// The splash's way from start to the next route under FakeClock: online, offline with the
// dialog, a connection that comes back, refused logins with their retries, and the choice
// of the next route; against the in-process local back end.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <functional>
#include <ostream>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/splash_logic.h"
#include "app/shell/splash_page.h"
#include "app/widgets/effects/themed_parts.h"
#include "tests/backend/local_backend.h"
#include "tests/shell_root/root_studio.h"

using namespace roottest;
using localbackend::Reply;

namespace {

// Drives a SplashLogic from its first step to a change of route on two kinds of time: timers move
// only when a test advances the fake clock, while login and profile answers arrive from the local
// server in real time. Tests therefore alternate waitUntil, for a reply to take effect, with
// clock.advance, for a delay to pass. The fixture wires back end, app logic, window and router
// together; openSplash then registers the controller and opens its route. What the tests compare
// is the recorded step texts, request counts, dialog text and route name. Registry, prefs, hooks
// and environment are shared by the process, so each test resets them.
class PlainPage : public Page {
 public:
  explicit PlainPage(const RouteArgs& args) : Page(args) {}
};

class SplashTest : public ::testing::Test {
 protected:
  // The order matters: the server must run before its address can go into the environment, the
  // settings are reloaded after that, and the app logic and DioApi follow once registry and
  // settings are in place.
  void SetUp() override {
    // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs;
    // resetting its empty router and window pointers does nothing.
    ASSERT_TRUE(backend.start()) << backend.lastError();
    qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
    reloadBackendSettings();
    ASSERT_TRUE(backendSettings().isComplete()) << backendSettings().error.toStdString();
    registry().clear();
    ModalTracker::instance().reset();
    resetBackendHooks();
    prefs().clear();
    // With the guide marked as shown, the splash goes on to "/nav"; tests about the guide store
    // false themselves.
    prefs().setBool(QString::fromLatin1(kIsShowedGuideKey), true);
    setDarkTheme(false);
    app = AppLogic::ensureRegistered();
    DioApi::instance(true);

    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    Units::setScale(Units::scaleFor(1200, 800));
    host = OverlayHost::install(window.get());
    RouteTable table;
    table.add("/splash", [](const RouteArgs& a) -> Page* { return new SplashPage(a); }, Transition::fade)
        .add("/nav", [this](const RouteArgs& a) -> Page* {
          // Counting builds lets a test tell a page built ahead and then shown from one built a
          // second time.
          ++navBuilds;
          return new PlainPage(a);
        })
        .add("/guide", [](const RouteArgs& a) -> Page* { return new PlainPage(a); });
    auto* area = new QWidget(window.get());
    area->setGeometry(window->rect());
    router = std::make_unique<Router>(area, std::move(table));
    setRouter(router.get());
    window->show();
  }

  void TearDown() override {
    // The router works on an area owned by the window, so it goes first.
    router.reset();
    flushDeletes();
    window.reset();
    flushDeletes();
    backend.stop();
    registry().clear();
    ModalTracker::instance().reset();
    resetBackendHooks();
    DioApi::instance(true);
    // The variable is removed before the reload, so the settings no longer point at the server
    // stopped above.
    qunsetenv("TAVRIN_API_BASE");
    reloadBackendSettings();
  }

  // Opens "/splash" with a controller whose steps are recorded from its very first one.
  void openSplash() {
    logic = std::make_shared<SplashLogic>(app);
    registry().registerInstance<SplashLogic>(logic);
    logic->state.stepText.observe(life, [this] { steps << logic->state.stepText.get(); });
    router->toNamed(QStringLiteral("/splash"));
  }

  // Counts requests that reached the server, refused ones included.
  size_t logins() const { return backend.requestCount("/client/loginByDevice"); }
  // True once the back end's profile has been stored in the app state, which makes it the sign
  // that login and profile loading are both done.
  bool profileApplied() const { return app->state.accountInfo.get().account_id == QLatin1String("10086213"); }

  // The open confirm dialog's message, or "" when none is open.
  QString dialogMessage() const {
    // The dialog is recognised by the object name of its text, so overlays without such a child
    // are passed over.
    for (const Overlay& o : host->openOverlays())
      if (auto* text = o.content()->findChild<ThemedText*>(QStringLiteral("confirm_message"))) return text->text();
    return QString();
  }
  // The click only starts the closing; callers advance the clock by 300 ms before they expect the
  // button's action. Without a dialog the test is marked failed but carries on.
  void pressDialogButton() {
    for (const Overlay& o : host->openOverlays())
      if (auto* b = o.content()->findChild<QAbstractButton*>(QStringLiteral("confirm_confirm"))) {
        b->click();
        // Leaves at once, since the click may change the overlays being walked, and the failure
        // below is only for a missing button.
        return;
      }
    ADD_FAILURE() << "no dialog button";
  }

  // The clock and the fakes are declared before the app logic, window and router, so they are
  // destroyed after them.
  FakeClock clock;
  localbackend::LocalBackend backend;
  FakeConnectivity connectivity;
  FakeSecureStorage storage;
  std::shared_ptr<AppLogic> app;
  std::unique_ptr<QWidget> window;
  OverlayHost* host = nullptr;
  std::unique_ptr<Router> router;
  std::shared_ptr<SplashLogic> logic;
  Lifetime life;
  QStringList steps;
  int navBuilds = 0;
};

TEST_F(SplashTest, OnlineStartLogsInLoadsTheProfileAndOpensTheFrame180MsLater) {
  LogCapture logs;
  openSplash();
  ASSERT_TRUE(waitUntil([&] { return profileApplied(); }));
  // 5 is missing because it belongs to an offline start, 6 to a connection that returns, and 9 to
  // a failed login.
  EXPECT_EQ(steps, QStringList({"1", "3", "4", "7", "8", "10"}));
  EXPECT_EQ(logins(), 1u);
  ASSERT_TRUE(app->state.tokenInfo.has_value());
  EXPECT_EQ(navBuilds, 1) << "the next route is built while the splash waits";

  // Checks both sides of the limit: after 179 ms the splash is still on top, and one more
  // millisecond changes the route.
  clock.advance(SplashLogic::kNextRouteDelayMs - 1);
  EXPECT_EQ(router->currentRouteName(), QStringLiteral("/splash"));
  EXPECT_FALSE(app->state.isStarted.get());
  clock.advance(1);
  EXPECT_EQ(router->currentRouteName(), QStringLiteral("/nav"));
  EXPECT_TRUE(app->state.isStarted.get());
  EXPECT_EQ(navBuilds, 1) << "and shown, not built again";
  EXPECT_TRUE(logs.contains(QStringLiteral("SplashLogic offNamed /nav")));
  // Gives the route change time to finish, so the old page and its controller are released before
  // the check.
  clock.advance(400);
  flushDeletes();
  EXPECT_TRUE(logic->isClosed()) << "the splash's controller goes with its route";

  // The login's log lines name the token's beginning only.
  const QString token = app->state.tokenInfo->access_token;
  // A very short token could be logged whole as its own beginning, and an empty one is contained
  // in any line; either would make the next check meaningless.
  ASSERT_GT(token.size(), 8);
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains(token)) << line.toStdString();
  EXPECT_TRUE(logs.contains(QStringLiteral("fetchToken ---------2 ")));

  // The event is sent independently of the route change, so its arrival is awaited; a count of 1
  // also means there is a last request to read.
  ASSERT_TRUE(waitUntil([&] { return backend.requestCount("/track/event") == 1; }));
  const QJsonObject event = backend.lastRequest("/track/event")->bodyObject();
  EXPECT_EQ(event.value("event_id").toString(), QStringLiteral("show_splash_page"));
  EXPECT_EQ(event.value("page_id").toString(), QStringLiteral("splash"));
}

TEST_F(SplashTest, OfflineStartShowsTheRetryDialogAfterThreeSeconds) {
  // Must be set before the splash opens, because it asks for the connection as it starts.
  connectivity.kinds = {QStringLiteral("none")};
  openSplash();
  EXPECT_EQ(steps, QStringList({"1", "3", "4", "5"}));
  clock.advance(SplashLogic::kOfflineDialogDelayMs - 1);
  EXPECT_EQ(dialogMessage(), QString());
  clock.advance(1);
  EXPECT_EQ(dialogMessage(), tr_("global_network_error"));
  EXPECT_EQ(logic->state.stepText.get(), tr_("global_network_error") + QStringLiteral("(t)"));
  EXPECT_EQ(logins(), 0u);

  // Retry while still offline: a login that fails and enters the retry cycle.
  backend.on("/client/loginByDevice", [](const localbackend::Request&) { return Reply::failure(10010, "网络不可用"); });
  pressDialogButton();
  clock.advance(300);
  ASSERT_TRUE(waitUntil([&] { return logins() == 1 && logic->state.stepText.get() == QLatin1String("9"); }));
  EXPECT_EQ(logic->retryCount(), 1);

  // The connection comes back: the watch logs in by itself.
  backend.off("/client/loginByDevice");
  // The fake connectivity still reports "none" here. What brings the login is the retry due after
  // this delay, which now meets the back end's normal answer.
  clock.advance(SplashLogic::kRetryDelayMs);
  ASSERT_TRUE(waitUntil([&] { return profileApplied(); }));
  clock.advance(SplashLogic::kNextRouteDelayMs);
  EXPECT_EQ(router->currentRouteName(), QStringLiteral("/nav"));
}

TEST_F(SplashTest, AConnectionBackAfterOneSecondGivesNoDialogAndOneLogin) {
  connectivity.kinds = {QStringLiteral("none")};
  openSplash();
  clock.advance(1000);
  // One listener while the splash waits for a connection; the count of 0 further down shows that
  // the watch was given up.
  ASSERT_EQ(connectivity.activeListeners(), 1);
  connectivity.change({QStringLiteral("none")});  // ignored
  EXPECT_EQ(logins(), 0u);
  // One kind other than "none" is enough to count as connected, even with "none" in the same list.
  connectivity.change({QStringLiteral("none"), QStringLiteral("wifi")});
  ASSERT_TRUE(waitUntil([&] { return profileApplied(); }));
  connectivity.change({QStringLiteral("ethernet")});  // the watch has ended
  // Passes two limits at once: the dialog would have been due 2000 ms from here, and the next
  // route is due after 180 ms.
  clock.advance(SplashLogic::kOfflineDialogDelayMs);
  flushDeletes();
  EXPECT_EQ(dialogMessage(), QString());
  EXPECT_EQ(logins(), 1u);
  EXPECT_EQ(connectivity.activeListeners(), 0);
  EXPECT_EQ(steps.mid(0, 7), QStringList({"1", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(router->currentRouteName(), QStringLiteral("/nav"));
}

TEST_F(SplashTest, FiveRefusedLoginsGiveFourRetriesOneSecondApartThenTheDialog) {
  backend.on("/client/loginByDevice", [](const localbackend::Request&) { return Reply::failure(10010, "设备登录失败"); });
  openSplash();
  // The request count rises before the answer is handled. Step 9 shows that the failure was
  // processed and the retry is pending; advancing the clock earlier could miss that retry.
  ASSERT_TRUE(waitUntil([&] { return logins() == 1 && logic->state.stepText.get() == QLatin1String("9"); }));
  for (size_t attempt = 2; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    clock.advance(SplashLogic::kRetryDelayMs - 1);
    EXPECT_EQ(logins(), attempt - 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return logins() == attempt && logic->state.stepText.get() == QLatin1String("9"); }));
    // The first login and four retries make five failures. Only the last one opens the dialog,
    // which shows the server's own message.
    EXPECT_EQ(dialogMessage(), attempt == 5 ? QStringLiteral("设备登录失败") : QString());
  }
  // Ten times the retry delay, so a retry still pending would show up as a sixth login.
  clock.advance(10'000);
  EXPECT_EQ(logins(), 5u) << "no automatic retry after the fifth failure";

  // The dialog's retry starts a new series.
  pressDialogButton();
  clock.advance(299);
  EXPECT_EQ(logins(), 5u) << "the button's action runs once the dialog has closed";
  clock.advance(1);
  ASSERT_TRUE(waitUntil([&] { return logins() == 6 && logic->state.stepText.get() == QLatin1String("9"); }));
  // The counter started again: the first failure of the new series counts as 1, not as 6.
  EXPECT_EQ(logic->retryCount(), 1);
  clock.advance(SplashLogic::kRetryDelayMs);
  ASSERT_TRUE(waitUntil([&] { return logins() == 7; }));
}

// Answers with code 10000 that log no device in: each is a failed login, retried and then
// offered again in the dialog, and no session comes of it.
struct LoginAnswer {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A function rather than a value, so the Reply is built when the test runs and not while tests
  // are being registered.
  std::function<Reply()> reply;
};

// Found by googletest through the argument's namespace; without it a failure would print the
// struct's raw bytes.
void PrintTo(const LoginAnswer& answer, std::ostream* os) { *os << answer.name; }

class SplashLoginAnswerTest : public SplashTest, public ::testing::WithParamInterface<LoginAnswer> {};

TEST_P(SplashLoginAnswerTest, IsAFailedLoginThatEndsInTheRetryDialog) {
  const Reply answer = GetParam().reply();
  backend.on("/client/loginByDevice", [answer](const localbackend::Request&) { return answer; });
  openSplash();
  for (size_t attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(waitUntil([&] { return logins() == attempt && logic->state.stepText.get() == QLatin1String("9"); }));
    // No advance after the fifth failure: the dialog must already be open when that answer has
    // been handled.
    if (attempt < 5) clock.advance(SplashLogic::kRetryDelayMs);
  }
  // These answers carry no refusal text to show, so the dialog falls back to the general server
  // error.
  EXPECT_EQ(dialogMessage(), tr_("global_server_error"));
  // Neither memory nor secure storage may keep a part of the bad answer, and no profile is
  // requested with it.
  EXPECT_FALSE(app->state.tokenInfo) << "no session";
  EXPECT_FALSE(storage.values.contains(QStringLiteral("TOKEN_CACHE")));
  EXPECT_EQ(backend.requestCount("/account/profile"), 0u);
  clock.advance(SplashLogic::kNextRouteDelayMs);
  EXPECT_EQ(router->currentRouteName(), QStringLiteral("/splash"));
}

Reply loginAnswer(const QJsonValue& data) { return Reply::ok(data); }

// Starts from a complete token and replaces one field, so each case fails for a single reason. For
// example, "expires_in" with "7200" differs from the good token only in being a text instead of
// the number 7200.
QJsonObject tokenWith(const char* key, const QJsonValue& value) {
  QJsonObject token{{"access_token", "a1d7b711523c1ef35168"}, {"expires_in", 7200},
                    {"refresh_token", "r1b2c3d4e5f6a7b8c9d0"}, {"refresh_token_expires_in", 2592000}};
  token.insert(QLatin1String(key), value);
  return QJsonObject{{"token", token}, {"is_audit", 0}};
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SplashLoginAnswerTest,
    ::testing::Values(
        LoginAnswer{"DataThatDoesNotDecipher",
                    [] {
                      // The text is sent as it stands while the header is set by hand, so the
                      // client receives data that it cannot decipher.
                      Reply r = Reply::ok(QJsonValue(QStringLiteral("00ff00ff00ff")));
                      r.cipher = Reply::Cipher::Never;
                      r.headers = {{"api-haha", "1"}};
                      return r;
                    }},
        LoginAnswer{"AccessTokenANumber", [] { return loginAnswer(tokenWith("access_token", 12345)); }},
        LoginAnswer{"AccessTokenEmpty", [] { return loginAnswer(tokenWith("access_token", "")); }},
        LoginAnswer{"RefreshTokenAMap", [] { return loginAnswer(tokenWith("refresh_token", QJsonObject())); }},
        LoginAnswer{"ExpiresInAText", [] { return loginAnswer(tokenWith("expires_in", "7200")); }},
        LoginAnswer{"TokenAText", [] { return loginAnswer(QJsonObject{{"token", "a1b2c3d4"}}); }},
        LoginAnswer{"NoToken", [] { return loginAnswer(QJsonObject{{"is_audit", 0}}); }}),
    [](const ::testing::TestParamInfo<LoginAnswer>& info) { return std::string(info.param.name); });

// A login answer whose server time the signer cannot follow is still deciphered: the device
// logs in at once, and no log line shows the answer's cipher text or the token.
TEST_F(SplashTest, AnOddServerTimeStillLogsInWithNothingEncipheredInTheLog) {
  for (const char* odd : {"1798390000.5", "-5", "abc", "9223372036854776"}) {
    SCOPED_TRACE(odd);
    const localbackend::LocalBackend::Tokens tokens = backend.issueTokens();
    backend.on("/client/loginByDevice", [tokens, odd](const localbackend::Request&) {
      Reply r = Reply::ok(QJsonObject{{"token", tokens.toJson()}, {"is_audit", 0}});
      r.headers = {{"server-time", odd}};
      return r;
    });
    // Each value starts without a session and with DioApi renewed, so a token from the pass before
    // cannot satisfy the checks.
    app->state.tokenInfo.reset();
    DioApi::instance(true);
    // Created inside the loop, so the lines checked belong to this value alone.
    LogCapture logs;
    // Calls fetchToken directly, with no page or route, since only the login's result and its log
    // matter here.
    const auto splash = std::make_shared<SplashLogic>(app);
    const ApiResult result = waitFor(splash->fetchToken());
    EXPECT_TRUE(result.success) << result.message.toStdString();
    ASSERT_TRUE(app->state.tokenInfo.has_value());
    EXPECT_EQ(app->state.tokenInfo->access_token.toStdString(), tokens.accessToken);
    // Looks for 32 or more hex digits in a row; shorter runs in a log line are allowed.
    static const QRegularExpression hexRun(QStringLiteral("[0-9A-Fa-f]{32,}"));
    for (const QString& line : logs.lines()) {
      EXPECT_FALSE(line.contains(QString::fromStdString(tokens.accessToken))) << line.toStdString();
      EXPECT_FALSE(hexRun.match(line).hasMatch()) << line.toStdString();
    }
    // Shows that the odd header was noticed, so the login did not succeed merely because the
    // header went unread.
    EXPECT_TRUE(logs.contains(QStringLiteral("SignInterceptor onResponse error server-time")));
  }
}

TEST_F(SplashTest, AFailedProfileStillLeadsToTheFrame) {
  prefs().setBool(QString::fromLatin1(kIsShowedGuideKey), false);
  backend.on("/account/profile", [](const localbackend::Request&) { return Reply::failure(10010, "busy"); });
  openSplash();
  ASSERT_TRUE(waitUntil([&] {
    // A failed profile sets nothing that could be awaited, so the clock moves in steps of 10 ms
    // until the route delay, whenever it starts, has run out.
    clock.advance(10);
    return router->currentRouteName() == QLatin1String("/nav");
  }));
  EXPECT_EQ(backend.requestCount("/account/profile"), 1u);
  // The status stays 0, and that alone keeps the guide closed although it is stored as not shown.
  EXPECT_EQ(app->state.guideStatus, 0);
}

TEST_F(SplashTest, AProfileThatAsksForTheGuideOpensIt) {
  prefs().setBool(QString::fromLatin1(kIsShowedGuideKey), false);
  openSplash();
  ASSERT_TRUE(waitUntil([&] { return profileApplied(); }));
  clock.advance(SplashLogic::kNextRouteDelayMs);
  EXPECT_EQ(app->state.guideStatus, 1);
  EXPECT_EQ(router->currentRouteName(), QStringLiteral("/guide"));
}

TEST_F(SplashTest, WithoutAConnectivityAnswerTheSplashTriesToLogIn) {
  LogCapture logs;
  // An empty handler makes the channel answer "not_implemented". The steps below equal those of an
  // online start, so a missing answer is treated as connected.
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("connectivity"), {});
  openSplash();
  ASSERT_TRUE(waitUntil([&] { return profileApplied(); }));
  EXPECT_TRUE(logs.contains(QStringLiteral("SplashLogic connectivity error not_implemented")));
  EXPECT_EQ(steps, QStringList({"1", "3", "4", "7", "8", "10"}));
}

TEST_F(SplashTest, ShouldShowGuideTable) {
  struct Case {
    const char* name;
    std::optional<bool> shown;  // IS_SHOWED_GUIDE; none: not stored
    qint64 guideStatus;
    bool guide;
  };
  // The guide opens when the status is not 0 and the stored flag is not true; a missing flag
  // counts like false, and status 2 counts like 1.
  const Case cases[] = {
      {"never shown, status 1", std::nullopt, 1, true},
      {"never shown, status 2", std::nullopt, 2, true},
      {"never shown, status 0", std::nullopt, 0, false},
      {"stored false, status 1", false, 1, true},
      {"stored false, status 0", false, 0, false},
      {"stored true, status 1", true, 1, false},
      {"stored true, status 0", true, 0, false},
  };
  SplashLogic splash(app);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first, so that a row without a stored value does not inherit the one from the row
    // before.
    prefs().remove(QString::fromLatin1(kIsShowedGuideKey));
    if (c.shown) prefs().setBool(QString::fromLatin1(kIsShowedGuideKey), *c.shown);
    app->state.guideStatus = c.guideStatus;
    EXPECT_EQ(splash.shouldShowGuide(), c.guide);
  }
}

TEST_F(SplashTest, TheSplashShowsItsStepUnderTheLogo) {
  connectivity.kinds = {QStringLiteral("none")};
  openSplash();
  // Long enough for the page to settle, yet well below the 3000 ms at which the dialog would
  // replace step 5.
  clock.advance(400);
  auto* page = dynamic_cast<SplashPage*>(router->top().widget);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->bottomLine(), QStringLiteral("loading 5"));
  const QImage light = page->grab().toImage();
  if (qEnvironmentVariableIsSet("TAVRIN_TEST_SHOTS")) light.save(qEnvironmentVariable("TAVRIN_TEST_SHOTS") + QStringLiteral("/splash.png"));
  // A corner pixel stands for the light theme's background. The second pixel lies 50 left of and
  // 10 above the centre, at (550, 390) on a page of 1200 by 800, and must differ from it.
  EXPECT_EQ(light.pixelColor(5, 5), QColor(0xFF, 0xFF, 0xFF));
  EXPECT_NE(light.pixelColor(page->width() / 2 - 50, page->height() / 2 - 10), QColor(0xFF, 0xFF, 0xFF))
      << "the logo sits in the middle";
}

}  // namespace
