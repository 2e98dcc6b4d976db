/*
 * Reads the code of a reply and, when it is not the success code, lets onReplyCode act on it; the
 * caller gets the replacement, or else the reply as it came.
 */
#include "app/backend/response_code_interceptor.h"

#include <QtCore/QJsonObject>

#include "app/backend/backend_hooks.h"
#include "app/backend/busy_indicator_timer.h"
#include "app/backend/reply_code.h"
#include "app/backend/session.h"
#include "app/core/log.h"

Task<ApiReply> ResponseCodeInterceptor::onResponse(ApiReply reply) {
  std::optional<ApiReply> replacement;
  try {
    const auto code = readReplyCode(reply);
    // onReplyCode gets its own copy, so the reply is still whole when no replacement comes or an
    // exception is caught.
    if (code && code->code != kCodeSuccess) replacement = co_await onReplyCode(code->code, reply);
  } catch (const std::exception& e) {
    log("token error ", e.what());
  }
  co_return replacement ? std::move(*replacement) : std::move(reply);
}

Task<std::optional<ApiReply>> ResponseCodeInterceptor::onReplyCode(qint64 code, ApiReply reply) {
  if (code == 10005) {
    hooks::checkAppVersion();
    co_return std::nullopt;
  }
  if (code == 11002 && hooks::hasNavigationContext()) {
    // The overlays go first, because the wait below lasts as long as the login sheet is open.
    busyIndicatorTimer().cancel();
    hooks::dismissBusyIndicator();
    hooks::hideLoading();
    co_await hooks::showLoginSheet();
    if (reply.request.cancelToken) reply.request.cancelToken->cancel();
    if (reply.data.isObject()) {
      QJsonObject o = reply.data.toObject();
      o.insert(QStringLiteral("msg"), QString());
      reply.data = o;
    }
    co_return reply;
  }
  if (code == 10006) expireSession();  // not waited for
  co_return std::nullopt;
}
