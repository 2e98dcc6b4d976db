#pragma once
// Adds the bearer token to every request of the shared client and repairs the session from
// reply codes. 10004: the token is refreshed (one refresh at a time, see refreshToken) and
// the request repeated with the new one; a request that carried an older token than the
// current one is repeated with the current one at once. 10001 with a token-error message: a
// request that carried an older token than the current one (a refresh retired it on the
// way) is repeated once with the current one; otherwise the session has really expired: it
// is ended and rebuilt (expireSession) and the request repeated without a token. Repeats go
// through a new refresh client, and the repeated reply replaces the first for everyone after
// this interceptor. Requests pass one at a time; replies do not wait for each other, only a
// reply that needs the refresh under way waits for it.

#include <QtCore/QByteArray>
#include <optional>

#include "app/backend/async_queue.h"
#include "app/backend/interceptor.h"

struct TokenInfo;

class TokenInterceptor : public Interceptor {
 public:
  Task<ApiRequest> onRequest(ApiRequest request) override;
  Task<ApiReply> onResponse(ApiReply reply) override;
  // The reply that replaces `reply`, or none to keep it.
  Task<std::optional<ApiReply>> onReplyCode(qint64 code, QString msg, ApiReply reply);

 private:
  Task<std::optional<ApiReply>> onTokenExpired(ApiReply reply);
  Task<std::optional<ApiReply>> onTokenError(ApiReply reply);

  AsyncQueue requests_;
};
