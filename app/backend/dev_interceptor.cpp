/*
 * Logs each reply's path with its code and message, or its status when no code is found, and
 * returns the reply even if reading it throws a std::exception.
 */
#include "app/backend/dev_interceptor.h"

#include "app/backend/reply_code.h"
#include "app/core/log.h"

Task<ApiReply> DevInterceptor::onResponse(ApiReply reply) {
  try {
    if (const auto code = readReplyCode(reply))
      log("DevInterceptor ", reply.request.path, " code ", code->code, " msg ", code->message);
    else
      log("DevInterceptor ", reply.request.path, " status ", reply.status);
  } catch (const std::exception& e) {
    log("DevInterceptor error ", e.what());
  }
  co_return reply;
}
