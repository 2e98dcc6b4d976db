#include "app/backend/sign_interceptor.h"

#include <QtCore/QJsonObject>
#include <limits>

#include "app/backend/app_state_access.h"
#include "app/backend/crypto.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/state/app_state.h"

SignInterceptor::SignInterceptor() : SignInterceptor(backendAppState()) {}
SignInterceptor::SignInterceptor(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

QString SignInterceptor::timeField(qint64 nowMs, qint64 offsetMs) {
  qint64 q = 0;
  // Offsets come from serverTimeOffset and stay far from the ends; a clock that does not
  // still gives a number and never wraps to the other sign.
  if (__builtin_sub_overflow(nowMs, offsetMs, &q))
    q = offsetMs < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  qint64 seconds = q / 1000;
  if (q % 1000 > 0) ++seconds;  // rounds up; C++ division already rounds negatives up
  return QString::number(seconds);
}

std::optional<qint64> SignInterceptor::serverTimeOffset(const QByteArray& header, qint64 nowMs) {
  // Whole seconds, digits only: a fraction, a sign or a letter is no clock this signer
  // follows, and neither is one past the last second of year 9999.
  constexpr qint64 kLastSecond = 253'402'300'799;
  const QByteArray digits = header.trimmed();
  if (digits.isEmpty()) return std::nullopt;
  qint64 seconds = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
    if (seconds > kLastSecond) return std::nullopt;
  }
  return nowMs - seconds * 1000;
}

QByteArray SignInterceptor::signText(const ApiRequest& request) {
  QByteArray text;
  text.reserve(256 + request.form.size() * 16 +
               [&] {
                 const auto b = request.form.find(QStringLiteral("body"));
                 return b != request.form.end() && b->second.isString() ? b->second.toString().size() : 0;
               }());
  if (const auto haha = request.headers.value("Api-HaHa"); haha && !haha->isEmpty()) text += *haha;
  for (const auto& [key, value] : request.form) {
    text += '&';
    text += key.toUtf8();
    text += '=';
    text += formValueText(value).toUtf8();
  }
  return text;
}

void SignInterceptor::signRequest(ApiRequest& request) const {
  try {
    auto body = request.form.find(QStringLiteral("body"));
    QJsonValue value = body == request.form.end() ? QJsonValue() : body->second;
    if (value.isNull() || value.isUndefined()) value = QJsonObject();
    if (value.isObject()) {
      if (!state_->bodyKey) throw CryptoError("the body key is not set");
      request.form[QStringLiteral("body")] =
          aesEncryptHexOfBytes(json::compact(value.toObject()), state_->bodyKey->toUtf8());
    }
  } catch (const std::exception& e) {
    log("SignInterceptor Error -- ", e.what());
    return;
  }
  try {
    request.form[QStringLiteral("_t")] = timeField(appClock().wallMs(), serverOffsetMs_);
    request.form[QStringLiteral("_s")] = nonceText();
    if (!state_->signSalt) throw CryptoError("the signing salt is not set");
    const QString inner = md5HexOfBytes(signText(request));
    request.headers.set("Api-Security", md5Hex(*state_->signSalt + inner).toLatin1());
  } catch (const std::exception& e) {
    log("SignInterceptor Error -- ", e.what());
  }
}

void SignInterceptor::readReply(ApiReply& reply) {
  // A server time this signer cannot follow keeps the last good offset; the data is still
  // deciphered, or one odd header would keep the device from ever logging in.
  if (const auto serverTime = reply.headers.firstValue("server-time")) {
    if (const auto offset = serverTimeOffset(*serverTime, appClock().wallMs()))
      serverOffsetMs_ = *offset;
    else
      log("SignInterceptor onResponse error server-time is not a whole number of seconds: ",
          QString::fromLatin1(serverTime->left(40)));
  }
  try {
    if (!reply.headers.contains("api-haha") || !reply.data.isObject()) return;
    QJsonObject o = reply.data.toObject();
    const QJsonValue data = o.value(QStringLiteral("data"));
    if (!data.isString() || data.toString().isEmpty()) return;
    if (!state_->bodyKey) throw CryptoError("the body key is not set");
    const QString plain = aesDecryptHex(data.toString(), *state_->bodyKey);
    const auto parsed = json::parse(plain.toUtf8());
    if (!parsed) throw std::runtime_error("deciphered data is not JSON");
    o.insert(QStringLiteral("data"), *parsed);
    reply.data = o;
  } catch (const std::exception& e) {
    log("SignInterceptor onResponse decrypt error ", e.what());
  }
}

Task<ApiRequest> SignInterceptor::onRequest(ApiRequest request) {
  signRequest(request);
  co_return request;
}

Task<ApiReply> SignInterceptor::onResponse(ApiReply reply) {
  readReply(reply);
  co_return reply;
}
