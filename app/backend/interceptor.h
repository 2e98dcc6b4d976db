#pragma once
// One step of the client's chain. A request passes the interceptors first to last on the
// way out, and its reply passes them first to last on the way back. Transfer failures skip
// them and reach the caller directly.

#include "app/backend/http_types.h"
#include "app/core/task.h"

class Interceptor {
 public:
  virtual ~Interceptor() = default;
  virtual Task<ApiRequest> onRequest(ApiRequest request) { co_return request; }
  virtual Task<ApiReply> onResponse(ApiReply reply) { co_return reply; }
};
