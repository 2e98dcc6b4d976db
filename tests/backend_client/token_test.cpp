// Token handling and the reply codes that steer the client, against the local back end.

#include <QtCore/QJsonDocument>
#include <atomic>
#include <vector>

#include "app/backend/backend_hooks.h"
#include "app/backend/busy_indicator_timer.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_types.h"
#include "app/backend/session.h"
#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "tests/backend_client/test_support.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Runs requests through the real client and compares three views of the session: the token in
// AppState, the one in the fake secure store, and what the server saw.
class TokenTest : public BackendFixture {
 protected:
  // Pumps the event loop until the reply is there, so the caller gets the final result, after any
  // refresh or repeat the client made on the way.
  ApiResult call(const QString& path, QJsonValue data = QJsonValue(), RequestOptions options = {}) {
    return waitFor(DioApi::instance()->request(path, data, options));
  }
  // Parses the content of the fake secure store and not the copy in AppState, so a token that was
  // never written cannot pass for a stored one.
  TokenInfo storedToken() const {
    return TokenInfo::fromJson(
        QJsonDocument::fromJson(secure.values.value(kTokenCacheKey).toUtf8()).object());
  }
  // Looks for each secret as a substring of each line. An empty secret would match every line, so
  // the list must not hold one.
  void expectNoSecretIn(const LogCapture& logs, const std::vector<std::string>& secrets) {
    for (const QString& line : logs.lines())
      for (const auto& s : secrets)
        EXPECT_FALSE(line.contains(QString::fromStdString(s))) << "a log line holds a secret: "
                                                               << line.toStdString();
  }
};

}  // namespace

TEST_F(TokenTest, TheBearerTokenGoesWithEveryRequestOnceThereIsOne) {
  backend.setTokenCheck(false);
  backend.on("/t/echo", [](const Request&) { return Reply::ok(); });
  call(QStringLiteral("/t/echo"));
  // Without a token the header is absent altogether, not sent empty.
  EXPECT_FALSE(backend.lastRequest("/t/echo")->hasHeader("Authorization"));

  const auto t = logIn();
  call(QStringLiteral("/t/echo"));
  EXPECT_EQ(backend.lastRequest("/t/echo")->token, t.accessToken);

  TokenInfo empty = tokenOf(t);
  // A token record whose access token is empty still produces the header, with nothing after the
  // word Bearer.
  empty.access_token.clear();
  waitFor(saveToken(empty));
  call(QStringLiteral("/t/echo"));
  const auto r = backend.lastRequest("/t/echo");
  ASSERT_TRUE(r->hasHeader("Authorization"));
  // Trimmed, because the space that separates the scheme from the token may or may not survive the
  // transport.
  EXPECT_EQ(QString::fromStdString(r->header("Authorization")).trimmed(), QStringLiteral("Bearer"));
  EXPECT_EQ(r->token, "");
}

// Lifetimes arrive in seconds and end times are kept in milliseconds: 7200 s becomes 7,200,000 ms
// on top of the fixed clock. The second one, 2,592,000,000 ms, does not fit a signed 32-bit
// integer, so the sum needs 64 bits.
TEST_F(TokenTest, SavedTokensGetTheirEndTimesAndLoadFromSecureStorage) {
  FakeClock clock(1'700'000'000'000);
  TokenInfo t;
  t.access_token = QStringLiteral("a1");
  t.expires_in = 7200;
  t.refresh_token = QStringLiteral("r1");
  t.refresh_token_expires_in = 2'592'000;
  waitFor(saveToken(t));
  EXPECT_EQ(state->tokenInfo->expires_time, 1'700'000'000'000 + 7'200'000);
  EXPECT_EQ(state->tokenInfo->refresh_token_expires_time, 1'700'000'000'000 + 2'592'000'000);
  EXPECT_EQ(storedToken(), *state->tokenInfo);
  EXPECT_FALSE(prefs().contains(kTokenCacheKey)) << "never in the plain settings";

  // Forgets the copy in memory, so loadToken() has to read the secure store.
  state->tokenInfo.reset();
  const auto loaded = waitFor(loadToken());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->access_token, QStringLiteral("a1"));
  EXPECT_TRUE(state->tokenInfo) << "kept in memory once read";

  state->tokenInfo.reset();
  // An unreadable entry counts as having no token and leaves a line in the log.
  secure.values.insert(kTokenCacheKey, QStringLiteral("{not json"));
  LogCapture logs;
  EXPECT_FALSE(waitFor(loadToken()));
  EXPECT_TRUE(logs.contains(QStringLiteral("Get Token Error")));
}

// Fills each place that holds session data first, so the checks after clearSession() cannot pass
// merely because a place was empty from the start.
TEST_F(TokenTest, ClearSessionLeavesNeitherSettingsNorTheStoredToken) {
  logIn();
  prefs().setText(QStringLiteral("SETTING_DARK"), QStringLiteral("dark"));
  prefs().setBool(QStringLiteral("IS_SHOWED_GUIDE"), true);
  state->accountInfo.set(AccountInfo{QStringLiteral("7"), QStringLiteral("u"), QString(), QStringLiteral("120")});
  waitFor(clearSession());
  EXPECT_TRUE(prefs().keys().isEmpty());
  EXPECT_FALSE(secure.values.contains(kTokenCacheKey));
  EXPECT_FALSE(state->tokenInfo);
  EXPECT_EQ(state->accountInfo.get(), AccountInfo{});
  // The default account shows "0" credits, not an empty string.
  EXPECT_EQ(state->accountInfo.get().credits, QStringLiteral("0"));
  // Loading again must not bring the old session back from storage.
  EXPECT_FALSE(waitFor(loadToken()));
}

// A 10001 for the token still in use ends the session, yet the request itself is saved: it is sent
// again without a token, and its caller sees just the second reply.
TEST_F(TokenTest, TokenError10001ForgetsTheTokenAndRepeatsWithoutIt) {
  FakeClock clock;
  backend.setTokenCheck(false);
  logIn();
  prefs().setText(QStringLiteral("SETTING_DARK"), QStringLiteral("dark"));
  state->isStarted.set(true);
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The counter is 1 for the first request, which is refused, and 2 for the repeat, which
  // succeeds.
  backend.on("/t/guarded", [calls](const Request&) {
    return ++*calls == 1 ? Reply::failure(10001, "Access token error") : Reply::ok(QJsonObject{{"second", true}});
  });
  const ApiResult r = call(QStringLiteral("/t/guarded"));
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.data, QJsonValue(QJsonObject{{"second", true}})) << "the caller gets the repeated reply";
  const auto seen = backend.requestsTo("/t/guarded");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].signatureOk) << "the repeat is signed again";
  // The signature field differs while the body field is identical: the repeat reuses the encoded
  // payload and signs it afresh.
  EXPECT_NE(seen[1].form.at("_s"), seen[0].form.at("_s"));
  EXPECT_EQ(seen[1].form.at("body"), seen[0].form.at("body"));
  EXPECT_FALSE(seen[0].token.empty());
  EXPECT_EQ(seen[1].header("Authorization"), "") << "sent empty (the peer's parser drops empty headers)";
  EXPECT_EQ(seen[1].token, "");
  // The stored token may be removed after the reply has been returned, so this is waited for and
  // not checked at once.
  ASSERT_TRUE(pumpUntil([&] { return !secure.values.contains(kTokenCacheKey); }));
  EXPECT_FALSE(state->tokenInfo);
  EXPECT_TRUE(prefs().keys().isEmpty());
  // The session ends as an expiry does: the interface is rebuilt, so the splash logs in again.
  EXPECT_FALSE(state->isStarted.get());
  EXPECT_EQ(hooks.framesRemoved, 1);
  // One millisecond short of the delay nothing may restart; the next one triggers it, exactly
  // once.
  clock.advance(kRestartDelayMs - 1);
  EXPECT_EQ(hooks.restarts, 0);
  clock.advance(1);
  EXPECT_EQ(hooks.restarts, 1);

  // With any other message the reply passes unchanged.
  backend.on("/t/other", [](const Request&) { return Reply::failure(10001, "账号异常"); });
  // Same code, other message: one request and no repeat, so the code alone does not start the
  // token handling.
  const ApiResult other = call(QStringLiteral("/t/other"));
  EXPECT_EQ(other.message, QStringLiteral("账号异常"));
  EXPECT_EQ(backend.requestCount("/t/other"), 1u);
}

// Ten requests meet an expired token together. They must share one refresh, and then each is
// repeated with the new token.
TEST_F(TokenTest, ExpiredTokensAreRefreshedOnceForABurstAndEveryRequestRepeated) {
  FakeClock clock(1'700'000'000'000);
  // Client and server stand at the same fixed instant, so the new end time can be checked to the
  // millisecond.
  backend.setServerClock([] { return int64_t(1'700'000'000'000); });
  const auto first = logIn();
  prefs().setText(QStringLiteral("SETTING_DARK"), QStringLiteral("dark"));
  state->isStarted.set(true);
  // Expires the token on the server alone; the client still takes it for valid and sends it.
  backend.expireAccessTokens();
  LogCapture logs;
  constexpr size_t kBurst = 10;
  std::vector<Task<ApiResult>> calls;
  // All ten are started before the first is awaited, so they overlap and do not run one after
  // another.
  for (size_t i = 0; i < kBurst; ++i) calls.push_back(DioApi::instance()->request(QStringLiteral("/account/profile")));
  for (auto& c : calls) {
    const ApiResult r = waitFor(std::move(c));
    EXPECT_TRUE(r.success) << r.message.toStdString();
  }

  // The peer retires the pair a refresh replaces: a second refresh would refuse the requests
  // still carrying the first one's token.
  const auto refreshes = backend.requestsTo("/client/refreshToken");
  ASSERT_EQ(refreshes.size(), 1u) << "one refresh for the whole burst";
  EXPECT_EQ(refreshes[0].bodyObject().value("refresh").toString().toStdString(), first.refreshToken);
  EXPECT_TRUE(refreshes[0].bodyObject().value("device").toObject().contains("imei"));
  EXPECT_FALSE(refreshes[0].hasHeader("Authorization")) << "the refresh client adds no token";
  const TokenInfo stored = storedToken();
  const auto profiles = backend.requestsTo("/account/profile");
  // Ten requests with the old token and ten repeats with the new one make 20.
  ASSERT_EQ(profiles.size(), 2 * kBurst) << "each request is repeated once";
  size_t withOld = 0, withNew = 0;
  for (const Request& p : profiles) {
    // Adds 1 for a match and 0 otherwise, since a bool converts to a number.
    withOld += p.token == first.accessToken;
    withNew += p.token == stored.access_token.toStdString();
    // One that reached the server after the refresh met the retired token: repeated too.
    if (p.token != first.accessToken) EXPECT_EQ(p.answeredCode, 10000);
  }
  EXPECT_EQ(withOld, kBurst);
  EXPECT_EQ(withNew, kBurst);

  EXPECT_EQ(prefs().getText(QStringLiteral("SETTING_DARK")), QStringLiteral("dark")) << "nothing cleared";
  EXPECT_TRUE(state->isStarted.get());
  // A successful refresh is invisible to the user: settings stay, the app stays started and no
  // restart is prepared.
  EXPECT_EQ(hooks.framesRemoved, 0);
  EXPECT_EQ(state->tokenInfo, stored);
  EXPECT_EQ(stored.expires_time, 1'700'000'000'000 + stored.expires_in * 1000);
  EXPECT_TRUE(logs.contains(QStringLiteral("token 刷新成功，重新请求接口 ")));
  // Covers both token pairs, the body key and the signing salt, so the log lines about the refresh
  // are checked for each of them.
  std::vector<std::string> secrets{first.accessToken, first.refreshToken, stored.access_token.toStdString(),
                                   stored.refresh_token.toStdString(), state->bodyKey->toStdString(),
                                   state->signSalt->toStdString()};
  expectNoSecretIn(logs, secrets);
}

// The counterpart of the 10001 that ends a session: here the refused token is no longer the
// current one, so the refusal says nothing about the session and the request is repeated with the
// newer token.
TEST_F(TokenTest, A10001ForATokenARefreshRetiredRepeatsOnceWithTheNewOne) {
  FakeClock clock(1'700'000'000'000);
  backend.setServerClock([] { return int64_t(1'700'000'000'000); });
  const auto first = logIn();
  prefs().setText(QStringLiteral("SETTING_DARK"), QStringLiteral("dark"));
  state->isStarted.set(true);
  // The slow request's answer leaves the server after a refresh retired the token it carried.
  auto gate = std::make_shared<localbackend::Gate>();
  // Chooses by the token it receives: the first one gets a 10001 that is held at the gate, another
  // one gets success.
  backend.on("/t/slow", [gate, old = first.accessToken](const Request& r) {
    if (r.token != old) return Reply::ok(QJsonObject{{"second", true}});
    Reply refused = Reply::failure(10001, "Access token error");
    refused.gate = gate;
    return refused;
  });
  Task<ApiResult> slow = DioApi::instance()->request(QStringLiteral("/t/slow"));
  // The slow request must have reached the server with the first token before that token is
  // retired.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/t/slow") == 1; }));
  backend.expireAccessTokens();
  // This request meets the expired token and so causes the refresh, while the slow one is still
  // waiting for its answer.
  EXPECT_TRUE(call(QStringLiteral("/account/profile")).success);
  ASSERT_EQ(backend.requestCount("/client/refreshToken"), 1u);
  // Releases the refusal now that the client holds a newer token.
  gate->open();

  const ApiResult r = waitFor(std::move(slow));
  EXPECT_TRUE(r.success) << r.message.toStdString();
  EXPECT_EQ(r.data, QJsonValue(QJsonObject{{"second", true}}));
  const auto seen = backend.requestsTo("/t/slow");
  ASSERT_EQ(seen.size(), 2u) << "repeated once";
  EXPECT_EQ(seen[1].token, storedToken().access_token.toStdString()) << "with the current token";
  EXPECT_EQ(prefs().getText(QStringLiteral("SETTING_DARK")), QStringLiteral("dark")) << "nothing cleared";
  EXPECT_TRUE(secure.values.contains(kTokenCacheKey));
  EXPECT_TRUE(state->isStarted.get());
  // Passes the whole restart delay, so a restart that had been scheduled would show here.
  clock.advance(kRestartDelayMs);
  EXPECT_EQ(hooks.framesRemoved, 0);
  EXPECT_EQ(hooks.restarts, 0);
}

// A refresh that gets no answer must not hold its waiters forever. At the request deadline each of
// them gets its own first reply back and the session stays untouched.
TEST_F(TokenTest, ARefreshTheServerHoldsReleasesEveryRequestWaitingForItAtTheDeadline) {
  FakeClock clock;
  backend.setTokenCheck(false);
  const auto first = logIn();
  auto gate = std::make_shared<localbackend::Gate>();
  // The handler answers with a reply kept behind the gate, so the refresh stays open until the
  // test ends.
  backend.on("/client/refreshToken", [gate](const Request&) {
    Reply held = Reply::ok();
    held.gate = gate;
    return held;
  });
  backend.on("/t/expired", [](const Request&) { return Reply::failure(10004, "access_token 已过期"); });
  constexpr int kWaiting = 3;
  std::vector<Task<ApiResult>> calls;
  for (int i = 0; i < kWaiting; ++i) calls.push_back(DioApi::instance()->request(QStringLiteral("/t/expired")));
  // Both conditions are needed: three waiters show that nobody went past the refresh, and one
  // request shows that they share it.
  ASSERT_TRUE(pumpUntil([&] {
    return refreshTokenWaiters() == kWaiting && backend.requestCount("/client/refreshToken") == 1;
  })) << "all wait for the one refresh, which the server holds";
  for (const auto& c : calls) EXPECT_FALSE(c.isDone());

  // Moves the fake clock to the deadline in one step, so the test does not wait in real time.
  clock.advance(kRequestDeadlineMs);
  for (auto& c : calls) {
    const ApiResult r = waitFor(std::move(c));
    EXPECT_EQ(r.code, 10004) << "the first reply, as after any failed refresh";
  }
  EXPECT_FALSE(isRefreshingToken());
  EXPECT_EQ(backend.requestCount("/client/refreshToken"), 1u);
  EXPECT_EQ(backend.requestCount("/t/expired"), size_t(kWaiting)) << "nothing repeated";
  // A time-out is no refusal: the old token is kept, and a later request can try again.
  EXPECT_EQ(storedToken().access_token.toStdString(), first.accessToken) << "the session stays as it was";
  EXPECT_EQ(hooks.framesRemoved, 0);
  // Lets the held reply go, now that the checks no longer depend on it.
  gate->open();
}

TEST_F(TokenTest, AStreamedReplyWith10004IsRefreshedAndRepeatedIntoTheSameStream) {
  backend.setTokenCheck(false);
  const auto first = logIn();
  backend.on("/chatV2/send", [old = first.accessToken](const Request& r) {
    // The refused stream has no text pieces, just the final object. After the refresh the second
    // attempt feeds the same callbacks, so the log shows one answer and one finish.
    if (r.token == old) return Reply::eventStream({}, Reply::failure(10004, "access_token 已过期"));
    return Reply::eventStream({"你", "好"}, Reply::ok(QJsonObject{{"answer", "你好"}}));
  });
  StreamLog log;
  DioApi::instance()->postStream(QStringLiteral("/chatV2/send"), QJsonObject{{"q", "hi"}}, log.callbacks());
  ASSERT_TRUE(pumpUntil([&] { return log.finishes > 0; }));
  // Leaves time for a stray second finish from the first attempt to appear.
  pumpFor(50);
  EXPECT_EQ(log.finishes, 1);
  EXPECT_TRUE(log.success);
  EXPECT_EQ(log.text(), QStringLiteral("你好"));
  EXPECT_EQ(log.data(), QJsonValue(QJsonObject{{"answer", "你好"}}));
  EXPECT_EQ(backend.requestCount("/client/refreshToken"), 1u);
  EXPECT_EQ(backend.requestCount("/chatV2/send"), 2u);
  EXPECT_TRUE(hooks.toasts.isEmpty());
}

// The server answers the refresh but rejects it, which ends the session. This differs from a
// refresh that times out or cannot be tried.
TEST_F(TokenTest, ARefusedRefreshExpiresTheSession) {
  FakeClock clock;
  backend.setTokenCheck(false);
  TokenInfo bogus;
  bogus.access_token = QStringLiteral("old");
  // A refresh token the server never issued, so it has to turn the refresh down.
  bogus.refresh_token = QStringLiteral("not-issued");
  waitFor(saveToken(bogus));
  prefs().setText(QStringLiteral("SETTING_DARK"), QStringLiteral("dark"));
  state->isStarted.set(true);
  backend.on("/t/expired", [](const Request&) { return Reply::failure(10004, "access_token 已过期"); });

  const ApiResult r = call(QStringLiteral("/t/expired"));
  EXPECT_EQ(r.code, 10004) << "the first reply still reaches the caller";
  EXPECT_EQ(r.message, QStringLiteral("access_token 已过期"));
  EXPECT_EQ(backend.requestCount("/t/expired"), 1u);
  // The session is ended beside the reply, so the test waits for the frame controller's removal
  // before it looks at the cleared state.
  ASSERT_TRUE(pumpUntil([&] { return hooks.framesRemoved == 1; }));
  EXPECT_FALSE(state->isStarted.get());
  EXPECT_TRUE(prefs().keys().isEmpty());
  EXPECT_FALSE(secure.values.contains(kTokenCacheKey));
  // 299 ms and then 1 ms more bracket the delay of 300.
  clock.advance(299);
  EXPECT_EQ(hooks.restarts, 0);
  clock.advance(1);
  EXPECT_EQ(hooks.restarts, 1) << "the interface restarts 300 ms later";
}

// With no refresh token there is nothing to send. The client makes no refresh request, passes the
// 10004 on and keeps the stored token.
TEST_F(TokenTest, NoRefreshTokenLeavesTheSessionAsItIs) {
  backend.setTokenCheck(false);
  TokenInfo t;
  t.access_token = QStringLiteral("old");
  waitFor(saveToken(t));
  backend.on("/t/expired", [](const Request&) { return Reply::failure(10004, "expired"); });
  EXPECT_EQ(call(QStringLiteral("/t/expired")).code, 10004);
  EXPECT_EQ(backend.requestCount("/client/refreshToken"), 0u);
  EXPECT_TRUE(secure.values.contains(kTokenCacheKey));
  EXPECT_EQ(hooks.framesRemoved, 0);
}

// 10006 ends the session directly: the reply goes to the caller, the settings and the token are
// cleared, and the restart follows by timer.
TEST_F(TokenTest, Code10006ExpiresTheSessionAndRestartsAfter300Ms) {
  FakeClock clock;
  backend.setTokenCheck(false);
  logIn();
  prefs().setText(QStringLiteral("SETTING_DARK"), QStringLiteral("dark"));
  state->isStarted.set(true);
  backend.on("/t/gone", [](const Request&) { return Reply::failure(10006, "登录已过期"); });
  const ApiResult r = call(QStringLiteral("/t/gone"));
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, 10006);
  ASSERT_TRUE(pumpUntil([&] { return !state->isStarted.get(); }));
  EXPECT_TRUE(prefs().keys().isEmpty());
  EXPECT_FALSE(secure.values.contains(kTokenCacheKey));
  clock.advance(299);
  EXPECT_EQ(hooks.restarts, 0);
  clock.advance(1);
  EXPECT_EQ(hooks.restarts, 1);
}

// The reply is held while the sheet is open, but the client as a whole is not: a second request
// has to complete in the meantime.
TEST_F(TokenTest, Code11002HoldsTheReplyUntilTheLoginSheetClosesWhileOthersGoThrough) {
  FakeClock clock;
  backend.setTokenCheck(false);
  backend.on("/t/login", [](const Request&) { return Reply::failure(11002, "请先登录"); });
  backend.on("/t/other", [](const Request&) { return Reply::ok(); });

  // Started here so that opening the sheet has a running timer to stop; the indicator would
  // otherwise come up over the sheet.
  busyIndicatorTimer().start();
  CancelToken token;
  RequestOptions options;
  // The options hold a copy that shares its state with this token, so the test can see the client
  // cancel it.
  options.cancelToken = token;
  Task<ApiResult> held = DioApi::instance()->request(QStringLiteral("/t/login"), {}, options);
  ASSERT_TRUE(pumpUntil([&] { return hooks.sheetsOpened == 1; }));
  EXPECT_FALSE(busyIndicatorTimer().isActive());
  EXPECT_GE(hooks.busyDismissed, 1);
  EXPECT_EQ(hooks.loadingHidden, 1);

  EXPECT_TRUE(call(QStringLiteral("/t/other")).success) << "another request is not blocked";
  pumpFor(30);
  // Neither finished nor cancelled while the sheet is open; both happen once it closes.
  EXPECT_FALSE(held.isDone());
  EXPECT_FALSE(token.isCancelled());

  // Closes the sheet, which releases the held reply.
  hooks.sheet->complete();
  const ApiResult r = waitFor(std::move(held));
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, 11002);
  EXPECT_EQ(r.message, QString()) << "blanked, so the caller's toast shows nothing";
  EXPECT_TRUE(token.isCancelled());
  EXPECT_EQ(backend.requestCount("/t/login"), 1u) << "a login does not repeat the request";
  // Runs the clock on to show that the stopped indicator does not appear afterwards.
  clock.advance(1000);
  EXPECT_EQ(hooks.busyShown, 0);

  hooks.navigation = false;  // no page shown yet: passed on unchanged
  // The message arrives intact, unlike the blanked one above, and the sheet count stays at 1.
  EXPECT_EQ(call(QStringLiteral("/t/login")).message, QStringLiteral("请先登录"));
  EXPECT_EQ(hooks.sheetsOpened, 1);
}

// The version check is started as a side effect; unlike 11002, this code neither delays the reply
// nor alters its message.
TEST_F(TokenTest, Code10005StartsTheVersionCheckAndPassesTheReplyOn) {
  backend.setTokenCheck(false);
  backend.on("/t/old", [](const Request&) { return Reply::failure(10005, "请升级到最新版本"); });
  const ApiResult r = call(QStringLiteral("/t/old"));
  EXPECT_EQ(hooks.versionChecks, 1);
  EXPECT_EQ(r.code, 10005);
  EXPECT_EQ(r.message, QStringLiteral("请升级到最新版本"));
}

// A missing hook must not stop a request: the client logs the gap and still delivers the reply
// with its code.
TEST_F(TokenTest, UnregisteredHooksLogAndReturn) {
  resetBackendHooks();
  backendHooks().showToast = [](const QString&, int, QPointF) {};
  // Needs to be true, because without a navigation context the client passes 11002 on before it
  // gets as far as the sheet.
  backendHooks().hasNavigationContext = [] { return true; };
  backend.setTokenCheck(false);
  backend.on("/t/old", [](const Request&) { return Reply::failure(10005, "m"); });
  backend.on("/t/login", [](const Request&) { return Reply::failure(11002, "m"); });
  LogCapture logs;
  EXPECT_EQ(call(QStringLiteral("/t/old")).code, 10005);
  EXPECT_EQ(call(QStringLiteral("/t/login")).code, 11002);
  EXPECT_TRUE(logs.contains(QStringLiteral("version check not registered")));
  EXPECT_TRUE(logs.contains(QStringLiteral("login sheet not registered")));
}

// The code is the string "10004" and not a number. It is read as -1, so it does not count as an
// expired token and no refresh is sent.
TEST_F(TokenTest, AReplyCodeThatCannotBeReadIsLoggedAndPassedOn) {
  backend.setTokenCheck(false);
  backend.on("/t/text", [](const Request&) {
    return Reply::raw(R"({"code":"10004","msg":"x"})", "application/json");
  });
  LogCapture logs;
  const ApiResult r = call(QStringLiteral("/t/text"));
  EXPECT_EQ(r.code, -1);
  EXPECT_TRUE(logs.contains(QStringLiteral("token error ")));
  EXPECT_EQ(backend.requestCount("/client/refreshToken"), 0u);
}
