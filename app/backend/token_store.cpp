/*
 * Keeps one bearer token in two places, app state for quick reads and secure storage for the next
 * start, and replaces it through a refresh shared by everyone who asks. A refresh reads the stored
 * text, posts its refresh token, checks the answer with usableToken and passes it to saveToken,
 * which writes both places. The callers wait on completers in one shared list, and the existence
 * of that list is the sign that a refresh is running.
 */
#include "app/backend/token_store.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <memory>
#include <vector>

#include "app/backend/app_model.h"
#include "app/backend/app_state_access.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_client.h"
#include "app/backend/secure_storage.h"
#include "app/backend/session.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"

namespace {

std::optional<TokenInfo> parseToken(const QString& text) {
  const auto value = json::parse(text.toUtf8());
  if (!value || !value->isObject()) return std::nullopt;
  return TokenInfo::fromJson(value->toObject());
}

// The callers of refreshToken() waiting for the refresh under way; none while there is none.
using RefreshWaiters = std::vector<Completer<std::optional<TokenInfo>>>;
// Holds null while no refresh runs. As a function-local static it is one slot for the whole
// program, and isRefreshingToken and refreshTokenWaiters read the same slot.
std::shared_ptr<RefreshWaiters>& refreshUnderWay() {
  static std::shared_ptr<RefreshWaiters> waiters;
  return waiters;
}

Task<std::optional<TokenInfo>> postRefresh();

// Runs one refresh and hands its result to everyone who asked meanwhile.
Task<> runRefresh(std::shared_ptr<RefreshWaiters> waiters) {
  // Stays empty when postRefresh throws, so the waiters are still completed, with none, instead of
  // waiting forever.
  std::optional<TokenInfo> fresh;
  try {
    fresh = co_await postRefresh();
  } catch (const std::exception& e) {
    log("token error ", e.what());
  }
  // The slot is cleared before the waiters are completed, so a waiter that asks for another
  // refresh as it resumes starts a new one and does not join a list already being answered. The
  // list itself lives on through the `waiters` parameter.
  refreshUnderWay().reset();
  for (auto& waiter : *waiters) waiter.complete(fresh);
}

}  // namespace

// `problem` must point to a string; it is written only when the result is none. Types are checked
// here so that a malformed answer is turned down before saveToken can replace the token held.
std::optional<TokenInfo> usableToken(const QJsonValue& data, QString* problem) {
  const QJsonValue token = data.isObject() ? data.toObject().value(QStringLiteral("token")) : QJsonValue();
  if (!token.isObject()) {
    *problem = data.isObject() ? QStringLiteral("the answer holds no token map")
                               : QStringLiteral("the answer's data is not a map");
    return std::nullopt;
  }
  const QJsonObject o = token.toObject();
  const QJsonValue access = o.value(QStringLiteral("access_token"));
  if (!access.isString() || access.toString().isEmpty()) {
    *problem = QStringLiteral("the token has no access_token text");
    return std::nullopt;
  }
  const QJsonValue refresh = o.value(QStringLiteral("refresh_token"));
  // A missing or null refresh_token is accepted. Such a token can be used until it is replaced,
  // but postRefresh gives up on it if its refresh_token reads as empty.
  if (!refresh.isUndefined() && !refresh.isNull() && !refresh.isString()) {
    *problem = QStringLiteral("the token's refresh_token is not a text");
    return std::nullopt;
  }
  for (const char* key :
       {"expires_in", "expires_time", "refresh_token_expires_in", "refresh_token_expires_time"}) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull() && !v.isDouble()) {
      *problem = QStringLiteral("the token's %1 is not a number").arg(QLatin1String(key));
      return std::nullopt;
    }
  }
  return TokenInfo::fromJson(o);
}

Task<> saveToken(TokenInfo token) {
  const qint64 now = appClock().wallMs();
  // The lifetimes count seconds and the end times are wall-clock milliseconds: with now =
  // 1,000,000 and expires_in = 7200, expires_time becomes 8,200,000. A lifetime of zero leaves the
  // end time the token came with.
  if (token.expires_in) token.expires_time = now + token.expires_in * 1000;
  if (token.refresh_token_expires_in)
    token.refresh_token_expires_time = now + token.refresh_token_expires_in * 1000;
  // Memory is set before the first wait, so a loadToken call made during the write already gets
  // the new token.
  backendAppState()->tokenInfo = token;
  co_await securestorage::write(QString::fromLatin1(kTokenCacheKey),
                                QString::fromUtf8(json::compact(token.toJson())));
}

Task<std::optional<TokenInfo>> loadToken() {
  // The state is held in a local across the wait, so the checks before and after the read look at
  // the same object.
  auto state = backendAppState();
  if (state->tokenInfo) co_return state->tokenInfo;
  const auto stored = co_await securestorage::read(QString::fromLatin1(kTokenCacheKey));
  if (!stored || stored->isEmpty()) co_return std::nullopt;
  // A token saved or cleared while the store answered wins over what was read.
  if (state->tokenInfo) co_return state->tokenInfo;
  const auto token = parseToken(*stored);
  if (!token) {
    log("Get Token Error ", "stored token is not a JSON map");
    co_return std::nullopt;
  }
  state->tokenInfo = token;
  co_return token;
}

Task<std::optional<TokenInfo>> refreshToken() {
  Completer<std::optional<TokenInfo>> mine;
  const bool first = !refreshUnderWay();
  if (first) refreshUnderWay() = std::make_shared<RefreshWaiters>();
  // The first caller joins the list before the refresh starts, so its completer is there even if
  // runRefresh finishes without suspending.
  refreshUnderWay()->push_back(mine);
  if (first) runRefresh(refreshUnderWay());  // not waited for: every caller waits on its own
  co_return co_await mine.task();
}

bool isRefreshingToken() { return bool(refreshUnderWay()); }

int refreshTokenWaiters() { return refreshUnderWay() ? int(refreshUnderWay()->size()) : 0; }

namespace {

Task<std::optional<TokenInfo>> postRefresh() {
  // Reads the store and not app state, so the refresh depends on what saveToken last wrote there.
  const QString stored =
      (co_await securestorage::read(QString::fromLatin1(kTokenCacheKey))).value_or(QString());
  log("refresh 2 ", stored.isEmpty() ? QStringLiteral("<none>") : QStringLiteral("<stored>"));
  if (stored.isEmpty()) co_return std::nullopt;
  const auto cached = parseToken(stored);
  if (!cached) {
    log("token error ", "stored token is not a JSON map");
    co_return std::nullopt;
  }
  log("refresh 3 ", cached->toMaskedJson());
  if (cached->refresh_token.isEmpty()) co_return std::nullopt;
  log("refresh 4 ",
      QDateTime::fromMSecsSinceEpoch(cached->refresh_token_expires_time).toString(Qt::ISODate));

  const DeviceInfo device = fetchDeviceInfo();
  auto client = createRefreshClient();
  QJsonObject body;
  body.insert(QStringLiteral("device"), device.toJson());
  body.insert(QStringLiteral("refresh"), cached->refresh_token);
  std::map<QString, QJsonValue> form;
  form.emplace(QStringLiteral("body"), body);
  const HttpResult result = co_await client->post(QStringLiteral("/client/refreshToken"), std::move(form));
  // A failed transfer, a status other than 200 or an answer that is no map says nothing about the
  // session, so these return none and leave the token in place.
  if (!result.ok()) {
    log("token error ", failureKindName(result.failure.kind), " ",
        addressesForLog(result.failure.description));
    co_return std::nullopt;
  }
  const ApiReply& reply = *result.reply;
  if (reply.status != 200) co_return std::nullopt;
  if (!reply.data.isObject()) {
    log("token error ", "refresh reply is not a map");
    co_return std::nullopt;
  }
  const QJsonObject o = reply.data.toObject();
  const QJsonValue code = o.value(QStringLiteral("code"));
  // Both conditions matter: a code sent as the text "10000" is not a number and falls through to
  // the session's end.
  if (code.isDouble() && code.toDouble() == 10000) {
    QString problem;
    const std::optional<TokenInfo> fresh = usableToken(o.value(QStringLiteral("data")), &problem);
    if (!fresh) {
      log("token error ", problem);
      co_return std::nullopt;
    }
    co_await saveToken(*fresh);
    // Returns the copy in app state because saveToken took its argument by value: `fresh` lacks
    // the end times computed there.
    co_return backendAppState()->tokenInfo;
  }
  // Reached by every map answer whose code is not the number 10000, including one with no code.
  expireSession();  // not waited for
  co_return std::nullopt;
}

}  // namespace
