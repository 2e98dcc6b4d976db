#pragma once
// The developer log of every reply: path, code and message. Changes nothing.

#include "app/backend/interceptor.h"

class DevInterceptor : public Interceptor {
 public:
  Task<ApiReply> onResponse(ApiReply reply) override;
};
