#pragma once
// Acts on reply codes for every call so that no feature has to: 10005 starts the version
// check, 11002 closes the busy overlays and waits for the login sheet (the reply is held
// until it closes, its cancel token cancelled and its msg blanked), 10006 expires the session.

#include <optional>

#include "app/backend/interceptor.h"

class ResponseCodeInterceptor : public Interceptor {
 public:
  Task<ApiReply> onResponse(ApiReply reply) override;
  Task<std::optional<ApiReply>> onReplyCode(qint64 code, ApiReply reply);
};
