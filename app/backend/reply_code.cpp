/*
 * Reduces a reply to its code and message, reading a stream from its headers alone because its
 * body is still on the way, and a plain reply from its JSON object.
 */
#include "app/backend/reply_code.h"

#include "app/backend/http_types.h"
#include "app/core/json.h"

std::optional<ReplyCode> readReplyCode(const ApiReply& reply) {
  if (reply.status != 200) return std::nullopt;
  if (reply.isStream()) {
    const auto value = reply.headers.firstValue("api-code");
    // An empty value counts as absent; code 0 then matches none of the codes
    // ResponseCodeInterceptor acts on.
    if (!value || value->isEmpty()) return ReplyCode{0, {}};
    bool ok = false;
    const qint64 code = value->toLongLong(&ok);
    if (!ok) throw ReplyCodeError("api-code is not a number: " + value->left(32).toStdString());
    return ReplyCode{code, {}};
  }
  if (reply.data.isString()) return std::nullopt;
  if (!reply.data.isObject()) throw ReplyCodeError("the reply is not a map");
  const QJsonObject o = reply.data.toObject();
  // A missing key yields an undefined value, so it throws here too.
  if (!o.value(QStringLiteral("code")).isDouble())
    throw JsonTypeError(QStringLiteral("code"), "int", o.value(QStringLiteral("code")));
  if (!o.value(QStringLiteral("msg")).isString())
    throw JsonTypeError(QStringLiteral("msg"), "String", o.value(QStringLiteral("msg")));
  return ReplyCode{json::integer(o, QStringLiteral("code")), o.value(QStringLiteral("msg")).toString()};
}
