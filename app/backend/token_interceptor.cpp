#include "app/backend/token_interceptor.h"

#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_client.h"
#include "app/backend/reply_code.h"
#include "app/backend/session.h"
#include "app/backend/token_store.h"
#include "app/core/log.h"

namespace {

bool isTokenError(const QString& msg) {
  return msg == QLatin1String("Access token error") || msg == QStringLiteral("refresh_token 错误");
}

bool isTokenErrorReply(const ApiReply& reply) {
  try {
    const auto code = readReplyCode(reply);
    return code && code->code == 10001 && isTokenError(code->message);
  } catch (const std::exception&) {
    return false;
  }
}

// The access token a request went out with; "" when it had none.
QString sentAccessToken(const ApiRequest& request) {
  const QByteArray header = request.headers.value("Authorization").value_or(QByteArray());
  return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

// The current token when it is not the one `sentWith` names: a refresh or a login replaced
// that one while the request was on its way.
bool isNewerToken(const std::optional<TokenInfo>& current, const QString& sentWith) {
  return current && !current->access_token.isEmpty() && current->access_token != sentWith;
}

ApiRequest withBearer(ApiRequest request, const QString& accessToken) {
  request.headers.set("Authorization", "Bearer " + accessToken.toUtf8());
  return request;
}

Task<std::optional<ApiReply>> repeatRequest(ApiRequest request) {
  const HttpResult repeated = co_await createRefreshClient()->fetch(std::move(request));
  if (!repeated.ok()) {
    log("token error ", failureKindName(repeated.failure.kind), " ",
        addressesForLog(repeated.failure.description));
    co_return std::nullopt;
  }
  co_return *repeated.reply;
}

}  // namespace

Task<ApiRequest> TokenInterceptor::onRequest(ApiRequest request) {
  co_await requests_.acquire();
  AsyncQueue::Turn turn(requests_);
  if (request.baseUrl == backendSettings().apiBase) {
    const auto token = co_await loadToken();
    if (token)
      request.headers.set("Authorization", "Bearer " + token->access_token.toUtf8());
  }
  co_return request;
}

Task<ApiReply> TokenInterceptor::onResponse(ApiReply reply) {
  std::optional<ApiReply> replacement;
  try {
    const auto code = readReplyCode(reply);
    if (code && code->code != kCodeSuccess)
      replacement = co_await onReplyCode(code->code, code->message, reply);
  } catch (const std::exception& e) {
    log("token error ", e.what());
  }
  co_return replacement ? std::move(*replacement) : std::move(reply);
}

Task<std::optional<ApiReply>> TokenInterceptor::onReplyCode(qint64 code, QString msg, ApiReply reply) {
  if (code == 10001 && isTokenError(msg)) co_return co_await onTokenError(std::move(reply));
  if (code == 10004) co_return co_await onTokenExpired(std::move(reply));
  co_return std::nullopt;
}

Task<std::optional<ApiReply>> TokenInterceptor::onTokenExpired(ApiReply reply) {
  const QString sentWith = sentAccessToken(reply.request);
  std::optional<TokenInfo> token;
  // While a refresh is under way the current token may be the expired one: wait for it.
  if (!isRefreshingToken()) {
    const auto current = co_await loadToken();
    if (isNewerToken(current, sentWith)) token = current;
  }
  if (!token) {
    token = co_await refreshToken();
    if (!token) co_return std::nullopt;
    log("token new token: ", token->toMaskedJson());
  }
  ApiRequest repeat = withBearer(reply.request, token->access_token);
  log("token 刷新成功，重新请求接口 ", addressForLog(repeat.url()));
  co_return co_await repeatRequest(std::move(repeat));
}

Task<std::optional<ApiReply>> TokenInterceptor::onTokenError(ApiReply reply) {
  const QString sentWith = sentAccessToken(reply.request);
  // A refresh under way retires the token it replaces: its answer may come after this one.
  if (isRefreshingToken()) co_await refreshToken();
  const auto current = co_await loadToken();
  if (isNewerToken(current, sentWith)) {
    log("token error on a replaced token, repeated ", addressForLog(reply.request.url()));
    auto repeated = co_await repeatRequest(withBearer(reply.request, current->access_token));
    if (repeated && isTokenErrorReply(*repeated)) {
      log("token error on the current token: the session has expired");
      expireSession();  // not waited for
    }
    co_return repeated;
  }
  if (!current && sentWith.isEmpty()) {
    // No token went out and none is held: there is no session to end.
    co_return std::nullopt;
  }
  log("token error: the session has expired");
  expireSession();  // not waited for: the token in memory and the settings are gone at once
  ApiRequest repeat = reply.request;
  repeat.headers.set("Authorization", QByteArray(""));
  co_return co_await repeatRequest(std::move(repeat));
}
