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
  co_await replies_.acquire();
  AsyncQueue::Turn turn(replies_);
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
  ApiRequest repeat = reply.request;
  if (code == 10001 && isTokenError(msg)) {
    clearSession();  // not waited for: the token in memory is gone at once
    repeat.headers.set("Authorization", QByteArray(""));
  } else if (code == 10004) {
    const auto fresh = co_await refreshToken();
    if (!fresh) co_return std::nullopt;
    log("token new token: ", fresh->toMaskedJson());
    repeat.headers.set("Authorization", "Bearer " + fresh->access_token.toUtf8());
    log("token 刷新成功，重新请求接口 ", repeat.url());
  } else {
    co_return std::nullopt;
  }
  const HttpResult repeated = co_await createRefreshClient()->fetch(repeat);
  if (!repeated.ok()) {
    log("token error ", failureKindName(repeated.failure.kind), " ", repeated.failure.description);
    co_return std::nullopt;
  }
  co_return *repeated.reply;
}
