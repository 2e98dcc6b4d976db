#pragma once
// Adds the bearer token to every request of the shared client and repairs the session from
// reply codes: 10001 with a token-error message forgets the token and repeats the request
// without it; 10004 refreshes the token and repeats the request with the new one. Repeats
// go through a new refresh client, and the repeated reply replaces the first for everyone
// after this interceptor. Requests and replies each pass one at a time; the queue is held
// only while this interceptor's own handler runs.

#include <optional>

#include "app/backend/async_queue.h"
#include "app/backend/interceptor.h"

class TokenInterceptor : public Interceptor {
 public:
  Task<ApiRequest> onRequest(ApiRequest request) override;
  Task<ApiReply> onResponse(ApiReply reply) override;
  // The reply that replaces `reply`, or none to keep it.
  Task<std::optional<ApiReply>> onReplyCode(qint64 code, QString msg, ApiReply reply);

 private:
  AsyncQueue requests_;
  AsyncQueue replies_;
};
