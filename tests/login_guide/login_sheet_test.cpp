// The login sheet and the phone login: the back end's "log in first" answer, the token a
// login brings, sheets stacked by force, the countdown and the policy hint.

#include <cmath>
#include <numbers>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "app/backend/dio_api.h"
#include "app/backend/token_store.h"
#include "app/core/animation.h"
#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "tests/support/shown_toast.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/login_sheet.h"
#include "app/features/account/phone_login_logic.h"
#include "app/features/account/phone_login_page.h"
#include "app/features/account/policy_links.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_page.h"
#include "app/shell/route_helpers.h"
#include "app/shell/track_event.h"
#include "app/widgets/controls/app_checkbox.h"
#include "tests/login_guide/studio.h"
#include "tests/support/local_client.h"

namespace loginguide {
namespace {

using localbackend::Reply;

// Saves what the window shows when TAVRIN_SCREENSHOT_DIR names a folder.
QImage screenshot(QWidget* window, const QString& name) {
  // The grabbed pixmap is turned into an image because the tests read single pixels from it. The
  // image is returned whether or not it is also saved.
  const QImage shot = window->grab().toImage();
  if (qEnvironmentVariableIsSet("TAVRIN_SCREENSHOT_DIR"))
    shot.save(qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR") + QLatin1Char('/') + name);
  return shot;
}

// Adds the steps that the login tests share: opening a sheet, asking for a code and closing a
// sheet. The clock is driven by the test, so timers and transitions move only when a helper or the
// test advances it, while network replies need the event loop to turn as well.
class LoginSheetTest : public StudioTest {
 protected:
  // Moves the clock in frames (at most a second ahead of real time) while the event loop
  // turns, until `done`: for flows that wait on both the network and a transition.
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000) {
    // Running out of time returns false, so callers wrap this in ASSERT_TRUE and stop before
    // touching a page that never came.
    if (!testsupport::settleInRealTime(clock_, done, limitMs)) return false;
    settle();
    return true;
  }

  // Returns the page that this call added, or nullptr if the call was refused. The task goes to
  // the caller through `shown`, because it stays pending for as long as the sheet is open and is
  // the way to learn how the sheet ended.
  PhoneLoginPage* openSheet(Task<bool>* shown, bool force = false,
                            PhoneLoginMode mode = PhoneLoginMode::login) {
    // Counting first tells a new page from one that was already open; with a sheet below, a
    // non-empty list alone would prove nothing.
    const int before = int(loginPages().size());
    *shown = LoginSheet().show(force, mode);
    settle();
    const auto pages = loginPages();
    return pages.size() > before ? pages.back() : nullptr;
  }

  // Types a number and asks for a code; true once the countdown runs.
  bool askForCode(PhoneLoginPage* page, int requestsBefore = 0) {
    // A number already in the field is kept, so a second request on the same page does not append
    // the digits again.
    if (page->phoneField()->text().isEmpty()) type(page->phoneField(), QString::fromLatin1(kPhone));
    tap(page->getCodeButton());
    // The wait ends on either outcome: a running timer after an accepted request, or a cleared
    // countingDown flag after a refused one. The request count must pass `requestsBefore` first,
    // since the flag is also clear before anything was sent.
    const auto answered = [&] {
      return backend_.requestCount("/account/sendSms") > size_t(requestsBefore) &&
             (page->logic()->isCountdownTimerRunning() || !page->logic()->state.countingDown);
    };
    // The timer is asked again after the wait, because a refusal ends the wait too and must return
    // false.
    return pump(answered) && page->logic()->isCountdownTimerRunning();
  }

  // The text of the toast that shows, "" when none does.
  QString toastText() const { return shownToastText(host_); }

  // Closes through the button or through the controller, then waits for the task. The controller
  // is the way in for a sheet that lies under another one and cannot be tapped.
  bool closeAndWait(PhoneLoginPage* page, Task<bool>& shown, bool byButton) {
    if (byButton)
      tap(page->closeButton());
    else
      page->logic()->closeSheet();
    return settleUntil([&] { return shown.isDone(); });
  }
};

// Follows one request through the whole detour: the back end answers 11002, the sheet opens, a
// wrong code is tried, then the right one, and only then does the request finish. The old session
// is set up first so that the end can show it replaced everywhere.
TEST_F(LoginSheetTest, LogInFirstReplyOpensSheetAndPhoneLoginLetsTheRequestGoOn) {
  serveVerifyPhone();
  const auto old = backend_.issueTokens();
  waitFor(saveToken(tokenOf(old)));
  backend_.setTokenCheck(true);
  // A marker setting: its absence at the end shows that the login cleared the old session's
  // preferences.
  prefs().setText(QStringLiteral("SOME_SETTING"), QStringLiteral("kept until the login"));
  backend_.on("/credits/check", [](const localbackend::Request&) { return Reply::failure(11002, "请先登录"); });

  // The task is held and not waited for. It must stay pending while the test works through the
  // sheet that its own reply opens.
  Task<ApiResult> request = DioApi::instance()->request(QStringLiteral("/credits/check"), QJsonObject{});
  ASSERT_TRUE(settleUntil([&] { return topLoginPage() != nullptr; }));
  PhoneLoginPage* page = topLoginPage();
  EXPECT_FALSE(request.isDone()) << "the reply waits on the sheet";
  EXPECT_EQ(ModalTracker::instance().count(), 1);
  EXPECT_EQ(page->title(), QStringLiteral("手机号登录"));
  // Over the whole page area; the title bar stays free.
  EXPECT_EQ(inWindow(page), inWindow(frame_->pageArea()));
  EXPECT_GE(inWindow(page).top(), DexPage::kTitleBarHeight);
  {
    const QImage shot = screenshot(window_.get(), QStringLiteral("login_sheet.png"));
    const QRect submit = inWindow(page->submitButton());
    // Not yet usable: the blue button at 60 % over the white page.
    const QColor dimmed = shot.pixelColor(submit.left() + submit.width() / 8, submit.center().y());
    // Blending over white gives red 0.6 x 25 + 0.4 x 255 = 117 and blue 0.6 x 249 + 102 = 251.4.
    // The tolerance of 3 covers rounding in the drawing.
    EXPECT_NEAR(dimmed.red(), 0.6 * 0x19 + 0.4 * 255, 3);
    EXPECT_NEAR(dimmed.blue(), 0.6 * 0xF9 + 0.4 * 255, 3);
  }

  ASSERT_TRUE(askForCode(page));
  const auto sms = backend_.lastRequest("/account/sendSms");
  ASSERT_TRUE(sms);
  EXPECT_EQ(sms->bodyObject().value("phone").toString(), QString::fromLatin1(kPhone));
  // The -1 stands in for a missing or non-numeric scene. Without it, toInt would give 0 and a
  // request with no scene would pass.
  EXPECT_EQ(sms->bodyObject().value("scene").toInt(-1), 0);
  // Until a new login succeeds, calls still carry the old session's token.
  EXPECT_EQ(sms->token, old.accessToken);

  // A wrong code: the back end's message, and the page stays for another try.
  type(page->codeField(), QStringLiteral("111111"));
  tap(page->submitButton());
  // The flag is already up when the tap returns, so the wait below cannot end before the submit
  // has begun.
  EXPECT_TRUE(page->logic()->state.submitting.get());
  ASSERT_TRUE(pump([&] { return !page->logic()->state.submitting.get(); }));
  EXPECT_EQ(toastText(), QStringLiteral("验证码错误"));
  EXPECT_EQ(topLoginPage(), page);
  EXPECT_TRUE(page->logic()->state.canSubmit.get());
  EXPECT_FALSE(request.isDone());

  page->codeField()->clear();
  type(page->codeField(), QString::fromLatin1(kKnownSmsCode));
  // The tag is copied while the page exists; it is needed after the login has closed the page, to
  // look up its controller in the registry.
  const QString tag = page->tag();
  tap(page->submitButton());
  ASSERT_TRUE(settleUntil([&] { return request.isDone(); }));

  const ApiResult& reply = request.result();
  // The waiting request ends with the 11002 answer, not with a success. The handler gives that
  // answer however often it is asked, so this shows that the request was let go, not whether it
  // was sent again.
  EXPECT_EQ(reply.code, 11002);
  EXPECT_FALSE(reply.success);
  EXPECT_TRUE(loginPages().isEmpty());
  EXPECT_FALSE(registry().isRegistered<PhoneLoginLogic>(tag));
  EXPECT_EQ(ModalTracker::instance().count(), 0);
  EXPECT_EQ(LoginSheet::openCount(), 0);

  // The new token replaced the session: in memory, in the secure store, on the next call.
  const std::string fresh = issuedAccessToken();
  // An empty string would differ from the old token and be contained in any stored text, so the
  // checks below mean something only once this holds.
  ASSERT_FALSE(fresh.empty());
  EXPECT_NE(fresh, old.accessToken);
  ASSERT_TRUE(app()->state.tokenInfo);
  EXPECT_EQ(app()->state.tokenInfo->access_token.toStdString(), fresh);
  // The store holds the token inside a longer serialized text, hence the search for a substring
  // instead of an equality check.
  EXPECT_TRUE(secure_.values.value(QString::fromLatin1(kTokenCacheKey)).contains(QString::fromStdString(fresh)));
  EXPECT_FALSE(prefs().contains(QStringLiteral("SOME_SETTING"))) << "the old session's settings are cleared";
  const auto profile = backend_.lastRequest("/account/profile");
  ASSERT_TRUE(profile);
  // The profile request carries the new token, so the switch had taken effect for outgoing calls
  // by the time it was sent.
  EXPECT_EQ(profile->token, fresh);
  EXPECT_FALSE(app()->isGuest());
}

// Two sheets at once (the second forced): each has its own controller, and closing either
// leaves the other's working.
class ForcedSecondSheetTest : public LoginSheetTest, public ::testing::WithParamInterface<bool> {};

// Runs once per closing order. Separate tags keep the two controllers apart in the registry; with
// a shared tag, closing one sheet would take the other's controller with it.
TEST_P(ForcedSecondSheetTest, ClosingOneLeavesTheOthersControllerWorking) {
  const bool closeFirst = GetParam();
  Task<bool> first, second;
  PhoneLoginPage* a = openSheet(&first);
  ASSERT_TRUE(a);
  // A refused call finishes at once with false and opens nothing, so its task can be read without
  // settling.
  Task<bool> refused = LoginSheet().show();
  ASSERT_TRUE(refused.isDone());
  EXPECT_FALSE(refused.result()) << "a sheet is open and the call is not forced";
  PhoneLoginPage* b = openSheet(&second, true);
  ASSERT_TRUE(b);
  EXPECT_EQ(LoginSheet::openCount(), 2);
  EXPECT_NE(a->tag(), b->tag());
  EXPECT_NE(a->logic(), b->logic());
  EXPECT_EQ(registry().tryFind<PhoneLoginLogic>(a->tag()), a->logic());
  EXPECT_EQ(registry().tryFind<PhoneLoginLogic>(b->tag()), b->logic());

  PhoneLoginPage* closing = closeFirst ? a : b;
  PhoneLoginPage* staying = closeFirst ? b : a;
  // A reference, not a copy: the task that belongs to the closing sheet is the one waited on, and
  // the other stays pending for the second half.
  Task<bool>& closed = closeFirst ? first : second;
  // Shared pointers hold both controllers past the life of their pages, so isClosed() and the
  // timer can still be asked after a sheet has gone.
  const std::shared_ptr<PhoneLoginLogic> stayingLogic = staying->logic();
  const std::shared_ptr<PhoneLoginLogic> closingLogic = closing->logic();
  const QString stayingTag = staying->tag();
  // The covered sheet's button cannot be reached: its controller closes it.
  ASSERT_TRUE(closeAndWait(closing, closed, !closeFirst));
  EXPECT_TRUE(closingLogic->isClosed());
  EXPECT_FALSE(stayingLogic->isClosed());
  // The staying tag must still lead to the very same controller, not to a new one made in its
  // place.
  EXPECT_EQ(registry().tryFind<PhoneLoginLogic>(stayingTag), stayingLogic);
  EXPECT_EQ(loginPages(), QList<PhoneLoginPage*>{staying});
  EXPECT_EQ(LoginSheet::openCount(), 1);
  Task<bool> stillRefused = LoginSheet().show();
  EXPECT_TRUE(stillRefused.isDone() && !stillRefused.result()) << "the other sheet still counts";

  // A full code request is the real proof that the remaining sheet works: its field, its button,
  // its controller and its timer all take part.
  ASSERT_TRUE(askForCode(staying));
  EXPECT_EQ(staying->getCodeText(), QStringLiteral("60秒后重新获取"));
  clock_.advance(1000);
  EXPECT_EQ(stayingLogic->state.countdown.get(), 59);
  EXPECT_EQ(staying->getCodeText(), QStringLiteral("59秒后重新获取"));

  Task<bool>& other = closeFirst ? second : first;
  // Whichever sheet stayed is now on top, so its own close button can be tapped in both orders.
  ASSERT_TRUE(closeAndWait(staying, other, true));
  EXPECT_TRUE(other.result()) << "the local back end's profile has an account";
  EXPECT_EQ(LoginSheet::openCount(), 0);
  EXPECT_FALSE(stayingLogic->isCountdownTimerRunning());
}

// The flag picks a readable test name, CloseFirst for true and CloseSecond for false.
INSTANTIATE_TEST_SUITE_P(Either, ForcedSecondSheetTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "CloseFirst" : "CloseSecond"; });

// The first run shows 60 down to 0 and ends one tick later, which makes 61 seconds. Ending puts
// the counter at 59, so the next run starts there and is one second shorter.
TEST_F(LoginSheetTest, CountdownRunsSixtySecondsThenTheNextStartsFromFiftyNine) {
  Task<bool> shown;
  PhoneLoginPage* page = openSheet(&shown);
  ASSERT_TRUE(page);
  // A reference to the controller's live state, so each check below reads the current value.
  PhoneLoginState& s = page->logic()->state;
  type(page->phoneField(), QString::fromLatin1(kPhone));
  EXPECT_TRUE(s.canSendCode.get());
  ASSERT_TRUE(askForCode(page));
  EXPECT_TRUE(s.countingDown);
  EXPECT_FALSE(page->phoneField()->isEnabled());
  EXPECT_FALSE(s.canSendCode.get());
  EXPECT_TRUE(s.codeFocus.hasFocus.get()) << "the code field takes the focus";
  EXPECT_EQ(page->getCodeText(), QStringLiteral("60秒后重新获取"));

  // Taps during the countdown ask for nothing.
  tap(page->getCodeButton());
  // Gives a stray request time to reach the back end; checking the count at once would pass even
  // if one were on its way.
  pumpFor(50);
  EXPECT_EQ(backend_.requestCount("/account/sendSms"), 1u);

  clock_.advance(1000);
  EXPECT_EQ(page->getCodeText(), QStringLiteral("59秒后重新获取"));
  // One tick has passed, so 59 more take 59 down to 0. The page still counts at 0, and the button
  // comes back only with the tick after that.
  clock_.advance(59'000);
  EXPECT_EQ(page->getCodeText(), QStringLiteral("0秒后重新获取"));
  EXPECT_TRUE(s.countingDown);
  clock_.advance(1000);
  EXPECT_FALSE(s.countingDown);
  EXPECT_FALSE(page->logic()->isCountdownTimerRunning());
  EXPECT_TRUE(s.canSendCode.get());
  EXPECT_TRUE(page->phoneField()->isEnabled());
  EXPECT_EQ(page->getCodeText(), QStringLiteral("获取验证码"));
  EXPECT_EQ(s.countdown.get(), 59);

  // One request is already on record, so the helper must wait for a second; with the default of 0
  // the old one would satisfy the count.
  ASSERT_TRUE(askForCode(page, 1));
  EXPECT_EQ(page->getCodeText(), QStringLiteral("59秒后重新获取"));

  // Closing the sheet stops the countdown with its controller.
  const std::shared_ptr<PhoneLoginLogic> logic = page->logic();
  ASSERT_TRUE(closeAndWait(page, shown, true));
  EXPECT_TRUE(loginPages().isEmpty());
  EXPECT_TRUE(logic->isClosed());
  EXPECT_FALSE(logic->isCountdownTimerRunning());
  // Once the timer has stopped the value must stand still, so it is read here and compared after
  // three more seconds.
  const int left = logic->state.countdown.get();
  clock_.advance(3000);
  EXPECT_EQ(logic->state.countdown.get(), left);
}

// A refusal must undo what the tap did to the page: the button is usable again, keeps its first
// caption and no timer runs, so the user can ask again at once.
TEST_F(LoginSheetTest, RefusedCodeRequestShowsTheMessageAndStartsNoCountdown) {
  backend_.on("/account/sendSms", [](const localbackend::Request&) { return Reply::failure(10021, "发送过于频繁"); });
  Task<bool> shown;
  PhoneLoginPage* page = openSheet(&shown);
  ASSERT_TRUE(page);
  type(page->phoneField(), QString::fromLatin1(kPhone));
  tap(page->getCodeButton());
  ASSERT_TRUE(pump([&] { return backend_.requestCount("/account/sendSms") == 1 && !page->logic()->state.countingDown; }));
  EXPECT_EQ(toastText(), QStringLiteral("发送过于频繁"));
  EXPECT_TRUE(page->logic()->state.canSendCode.get());
  EXPECT_FALSE(page->logic()->isCountdownTimerRunning());
  EXPECT_EQ(page->getCodeText(), QStringLiteral("获取验证码"));
}

// The back end reports success, but access_token is the number 5 where a string is expected.
// Nothing of the old session may be dropped before the new token has been read, so memory, secure
// store and settings are all checked for their old contents.
TEST_F(LoginSheetTest, AVerifiedCodeWithATokenTheClientCannotUseKeepsTheSessionAndTheSheet) {
  const auto old = backend_.issueTokens();
  waitFor(saveToken(tokenOf(old)));
  prefs().setText(QStringLiteral("SOME_SETTING"), QStringLiteral("kept"));
  backend_.on("/account/verifyPhone", [](const localbackend::Request&) {
    Reply reply = Reply::ok(QJsonObject{{"token", QJsonObject{{"access_token", 5}, {"refresh_token", "r"}}}});
    reply.msg = "登录成功";
    return reply;
  });
  Task<bool> shown;
  PhoneLoginPage* page = openSheet(&shown);
  ASSERT_TRUE(page);
  ASSERT_TRUE(askForCode(page));
  type(page->codeField(), QString::fromLatin1(kKnownSmsCode));
  tap(page->submitButton());
  ASSERT_TRUE(pump([&] {
    return backend_.requestCount("/account/verifyPhone") == 1 && !page->logic()->state.submitting.get();
  }));
  // The reply's own message announces a success, so the toast must show the client's general error
  // text instead.
  EXPECT_EQ(toastText(), tr_("global_server_error"));
  EXPECT_EQ(topLoginPage(), page) << "no login: the sheet stays for another try";
  ASSERT_TRUE(app()->state.tokenInfo);
  EXPECT_EQ(app()->state.tokenInfo->access_token.toStdString(), old.accessToken);
  EXPECT_TRUE(secure_.values.value(QString::fromLatin1(kTokenCacheKey)).contains(QString::fromStdString(old.accessToken)));
  EXPECT_EQ(prefs().getText(QStringLiteral("SOME_SETTING")), QStringLiteral("kept"));
}

// Covers two guards: the disabled button, and the check inside submit() that still has to hold
// once the button is on and the code is empty.
TEST_F(LoginSheetTest, EmptyFieldsMakeTheButtonsDoNothing) {
  Task<bool> shown;
  PhoneLoginPage* page = openSheet(&shown);
  ASSERT_TRUE(page);
  tap(page->getCodeButton());
  EXPECT_FALSE(page->logic()->state.countingDown);
  type(page->phoneField(), QString::fromLatin1(kPhone));
  EXPECT_FALSE(page->logic()->state.canSubmit.get());
  EXPECT_FALSE(page->submitButton()->isEnabled()) << "drawn at 60 % and ignores taps";
  // An edited code turns the button on, even when the code is empty again.
  type(page->codeField(), QStringLiteral("1"));
  page->codeField()->clear();
  EXPECT_TRUE(page->submitButton()->isEnabled());
  // Called directly, so the empty code meets the check in submit() itself and not the state of the
  // button.
  page->submit();
  pumpFor(50);
  EXPECT_FALSE(page->logic()->state.submitting.get());
  EXPECT_EQ(backend_.requestCount("/account/verifyPhone"), 0u);
}

// Without a ticked policy box nothing is sent: the box shakes and the hint shows beside it.
TEST_F(LoginSheetTest, UntickedPolicyShakesTheHintInsteadOfSending) {
  // Capturing starts before the sheet opens, so the line logged by the tap below cannot be missed.
  LogCapture log;
  Task<bool> shown;
  PhoneLoginPage* page = openSheet(&shown);
  ASSERT_TRUE(page);
  PhoneLoginState& s = page->logic()->state;
  EXPECT_TRUE(s.policyTicked.get()) << "a fresh page has the box ticked";
  tap(page->policyBox());
  settle();
  ASSERT_FALSE(s.policyTicked.get());
  type(page->phoneField(), QString::fromLatin1(kPhone));

  // Measured before the tap, because the shake moves the box and later positions are compared with
  // this one.
  const QRect box = inWindow(page->policyBox());
  tap(page->getCodeButton());
  EXPECT_TRUE(log.contains(QStringLiteral("1111 Offset(%1, %2)").arg(box.x()).arg(box.y())));
  ASSERT_TRUE(page->hint().isOpen());
  EXPECT_EQ(page->hint().content()->objectName(), QStringLiteral("login_policy_hint"));
  // Taken before the clock moves, so it is the bubble's place with no sideways offset.
  const QRectF atRest = page->hintBubbleRect();
  // Above the box, from its left edge.
  EXPECT_NEAR(atRest.bottom(), box.top(), 1.0);
  EXPECT_NEAR(atRest.left(), box.left(), 1.0);
  settle(240);  // faded in, the shake still under way
  {
    const QImage shot = screenshot(window_.get(), QStringLiteral("login_policy_hint.png"));
    // Three units in from the bubble's lower left corner, where the fill shows once the fade has
    // ended.
    const QPointF inBox(atRest.left() + 3, atRest.bottom() - 3);
    EXPECT_EQ(shot.pixelColor(inBox.toPoint()), QColor(Qt::black));
  }
  // Tapping again starts a new shake, so the next 32 ms are its first ones and the offset can be
  // worked out from the animation's value.
  tap(page->getCodeButton());

  // Early in the shake the bubble and the box stand 10 x sin(8 pi t) units to the side.
  clock_.advance(32);
  ASSERT_TRUE(s.shake->isAnimating());
  const double t = s.shake->value();
  ASSERT_GT(t, 0);
  // The sine makes four full swings while t goes from 0 to 1. The offset is above half its reach
  // for t between 1/48 and 5/48, about 0.02 to 0.10, which is where the check below expects the
  // animation to be.
  const double side = su(10) * std::sin(8 * std::numbers::pi * t);
  // Keeps the next two comparisons from passing with an offset so small that a bubble standing
  // still would fit as well.
  EXPECT_GT(side, su(5));
  EXPECT_NEAR(page->hintBubbleRect().left() - atRest.left(), side, 0.01);
  // Wider tolerance than for the bubble, since a widget stands on whole pixels while the bubble's
  // rectangle has fractions.
  EXPECT_NEAR(inWindow(page->policyBox()).left() - box.left(), side, 1.0);
  // The shake is already 32 ms old, so a whole further length surely takes it past its end.
  clock_.advance(PhoneLoginLogic::kShakeMs);
  EXPECT_DOUBLE_EQ(s.shake->value(), 0) << "back at its start for the next shake";
  EXPECT_EQ(inWindow(page->policyBox()).left(), box.left());
  EXPECT_TRUE(page->hint().isOpen());
  clock_.advance(PhoneLoginPage::kHintMs);
  EXPECT_FALSE(page->hint().isOpen()) << "the hint shows for 1.3 s";

  // A submit without the box shakes again and sends nothing either.
  type(page->codeField(), QString::fromLatin1(kKnownSmsCode));
  // The typed code has turned the button on, so it is the policy check in the submit path that
  // holds the request back.
  tap(page->submitButton());
  EXPECT_TRUE(page->hint().isOpen());
  clock_.advance(32);
  EXPECT_TRUE(s.shake->isAnimating());
  pumpFor(50);
  // Counts from the start of the test, so this covers the two code taps above as well as the
  // submit.
  EXPECT_EQ(backend_.requestCount("/account/sendSms"), 0u);
  EXPECT_EQ(backend_.requestCount("/account/verifyPhone"), 0u);
  // Lets the hint and the shake finish, so that the box is at rest when it is tapped.
  settle(2000);

  // Ticked again, the code request goes.
  tap(page->policyBox());
  settle();
  ASSERT_TRUE(s.policyTicked.get());
  ASSERT_TRUE(askForCode(page));
}

// A link opens the web page on top of the sheet, and the sheet must still be there when that page
// has closed itself.
TEST_F(LoginSheetTest, PolicyLinksOpenTheWebPagesOverTheSheet) {
  Task<bool> shown;
  PhoneLoginPage* page = openSheet(&shown);
  ASSERT_TRUE(page);
  const QString html = page->policyText()->text();
  EXPECT_TRUE(html.contains(QStringLiteral("href=\"agreement\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("href=\"privacy\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("line-height:110%")));
  for (const QString& part : {QStringLiteral("我已阅读并同意"), QStringLiteral("用户协议"),
                              QStringLiteral("和"), QStringLiteral("隐私政策")})
    EXPECT_TRUE(html.contains(part)) << part.toStdString();

  // Built from the back end's base address, so the links follow whichever server the client talks
  // to. The path is joined without a slash, which means the base must end in one.
  const QString privacy = privacyPolicyUrl();
  EXPECT_EQ(privacy, QString::fromStdString(backend_.baseUrl()) + QStringLiteral("web/privacyPolicy?") +
                         buildWebPageQuery());

  struct Row {
    const char* link;
    QString url;
    QString title;
  };
  for (const Row& row : {Row{PhoneLoginPage::kPrivacyLink, privacy, QStringLiteral("隐私政策")},
                         Row{PhoneLoginPage::kAgreementLink, userAgreementUrl(), QStringLiteral("用户协议")}}) {
    // Calls the handler with the link's name, as the label would for a click, which avoids finding
    // the link's place inside the wrapped text.
    page->openPolicyLink(QString::fromLatin1(row.link));
    // The route is copied at once, because the web page closes itself soon after and would no
    // longer be on top.
    const RouteInfo top = router_->top();
    EXPECT_EQ(top.name, QStringLiteral("/webview")) << row.link;
    EXPECT_EQ(top.args.value(QStringLiteral("url")).toString(), row.url) << row.link;
    EXPECT_EQ(top.args.value(QStringLiteral("title")).toString(), row.title) << row.link;
    settle(1500);  // the web page hands the address on and closes itself
    EXPECT_EQ(topLoginPage(), page) << row.link;
  }
}

// The mode a caller names: its title and the scene sent with the code request.
TEST_F(LoginSheetTest, ModeGivesTitleAndScene) {
  struct Row {
    std::optional<QString> mode;
    QString title;
    int scene;
  };
  // A mode is accepted as a number or as a name, here "1" and "switchAccount". No mode, or a
  // number that stands for none, such as "7", falls back to the plain login with scene 0.
  const Row rows[] = {
      {std::nullopt, QStringLiteral("手机号登录"), 0},
      {QStringLiteral("1"), QStringLiteral("更换手机号"), 1},
      {QStringLiteral("switchAccount"), QStringLiteral("切换账号"), 2},
      {QStringLiteral("7"), QStringLiteral("手机号登录"), 0},
  };
  // The back end keeps its count over all rows, so each row has to wait for one request more than
  // the rows before it sent.
  int sent = 0;
  for (const Row& row : rows) {
    const std::string name = row.mode.value_or(QStringLiteral("none")).toStdString();
    LoginSheetRequest request;
    request.phoneLoginMode = row.mode;
    Task<bool> shown = showLoginSheet(request);
    settle();
    PhoneLoginPage* page = topLoginPage();
    ASSERT_TRUE(page) << name;
    EXPECT_EQ(page->title(), row.title) << name;
    ASSERT_TRUE(askForCode(page, sent)) << name;
    ++sent;
    EXPECT_EQ(backend_.lastRequest("/account/sendSms")->bodyObject().value("scene").toInt(-1), row.scene) << name;
    // The sheet must be gone before the next row, since an unforced call is refused while one is
    // open.
    ASSERT_TRUE(closeAndWait(page, shown, true)) << name;
  }
  // The cast makes a value outside the named modes, and the title lookup must answer it with the
  // login title too.
  EXPECT_STREQ(phoneLoginTitleKey(PhoneLoginMode(7)), "login_phone_title");
}

}  // namespace
}  // namespace loginguide
