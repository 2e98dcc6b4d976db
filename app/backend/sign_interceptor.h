#pragma once
// Signs every request and deciphers replies. Out: the form field `body` enciphered with the
// body key, `_t` (server-adjusted seconds), `_s` (nonce) and the header Api-Security =
// md5(salt + md5(Api-HaHa value + "&k=v" for every field in key order)). Back: the server
// clock from `server-time`, and `data` deciphered when the reply carries `api-haha`.
// Errors are logged and the request or reply passes on.

#include <QtCore/QByteArray>
#include <memory>
#include <optional>

#include "app/backend/interceptor.h"

struct AppState;

class SignInterceptor : public Interceptor {
 public:
  // Takes the AppState of the registered AppLogic.
  SignInterceptor();
  explicit SignInterceptor(std::shared_ptr<AppState> state);

  Task<ApiRequest> onRequest(ApiRequest request) override;
  Task<ApiReply> onResponse(ApiReply reply) override;

  // The synchronous steps behind the two above.
  void signRequest(ApiRequest& request) const;
  void readReply(ApiReply& reply);

  // Local clock minus the server's clock.
  qint64 serverOffsetMs() const { return serverOffsetMs_; }
  void setServerOffsetMs(qint64 ms) { serverOffsetMs_ = ms; }

  // ceil((nowMs - offsetMs) / 1000) as decimal text.
  static QString timeField(qint64 nowMs, qint64 offsetMs);
  // The offset a `server-time` value read at nowMs gives, or none when the value is not a
  // whole number of seconds up to the end of year 9999.
  static std::optional<qint64> serverTimeOffset(const QByteArray& header, qint64 nowMs);
  // The text the signature digests, as UTF-8.
  static QByteArray signText(const ApiRequest& request);

 private:
  std::shared_ptr<AppState> state_;
  qint64 serverOffsetMs_ = 0;
};
