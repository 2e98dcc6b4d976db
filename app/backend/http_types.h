#pragma once
// What travels through the client: a request with its form and options, the reply that
// passes the interceptors, and a transfer failure.

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <map>
#include <memory>
#include <optional>

#include "app/core/cancel_token.h"

class ByteStream;

// Header names compare without regard to case; the order of adding is kept.
class HeaderList {
 public:
  void set(const QByteArray& name, const QByteArray& value);  // replaces every same-named one
  void add(const QByteArray& name, const QByteArray& value);
  void remove(const QByteArray& name);
  bool contains(const QByteArray& name) const;
  std::optional<QByteArray> value(const QByteArray& name) const;  // the first one
  // The first value of a header that may hold a comma-separated list.
  std::optional<QByteArray> firstValue(const QByteArray& name) const;
  const QList<QPair<QByteArray, QByteArray>>& items() const { return items_; }

 private:
  QList<QPair<QByteArray, QByteArray>> items_;
};

// How long a transfer may go without a byte arriving: a back-end request's, unless its
// caller asks for longer, and every media download's.
inline constexpr int kReceiveTimeoutMs = 20000;

// The settings every request of one client starts from.
struct BaseOptions {
  QString baseUrl;
  int connectTimeoutMs = 5000;
  int receiveTimeoutMs = kReceiveTimeoutMs;
  QByteArray contentType = "application/x-www-form-urlencoded";
  HeaderList headers;
};

// What a caller may add to one request.
struct RequestOptions {
  std::optional<int> receiveTimeoutMs;  // replaces the client's for this request only
  std::optional<CancelToken> cancelToken;
  bool streamReply = false;  // the body is handed over as a byte stream, not parsed
};

// The longest a request may take from its post to its whole answer (to its headers, for a
// streamed answer), however steadily the bytes trickle in: the receive time-out restarts with
// every byte, so a server could otherwise hold a request, and whatever waits on it, for ever.
inline constexpr int kRequestDeadlineMs = 60000;

// The largest plain (JSON) answer the client reads: real answers stay far below it, and a
// larger one is refused before it is held (and parsed) in memory.
inline constexpr qint64 kMaxReplyBytes = 16LL * 1024 * 1024;
// The largest streamed answer: a long chat answer runs to some hundred kilobytes of text,
// so this leaves it many times that; the text is held once more as UTF-16 while it streams,
// and a stream that never ends must not take the memory with it.
inline constexpr qint64 kMaxStreamedReplyBytes = 8LL * 1024 * 1024;

struct ApiRequest {
  QString baseUrl;
  QString path;
  // Form fields in ascending key order (code units), which is also the signing order.
  std::map<QString, QJsonValue> form;
  HeaderList headers;
  QByteArray contentType;
  int connectTimeoutMs = 5000;
  int receiveTimeoutMs = kReceiveTimeoutMs;
  int deadlineMs = kRequestDeadlineMs;
  bool streamReply = false;
  std::optional<CancelToken> cancelToken;

  QString url() const;
  // key=value pairs joined by "&", percent-encoded; maps and lists as their JSON text.
  QByteArray encodedForm() const;
};

// A path that does not begin with "http:" or "https:" goes after the base address; when the
// joined text holds exactly one ":/", every run of slashes after it becomes one slash.
QString joinUrl(const QString& baseUrl, const QString& path);

// The text of one form value as it is sent and signed.
QString formValueText(const QJsonValue& v);

struct ApiReply {
  ApiRequest request;
  int status = 0;
  HeaderList headers;
  // The parsed JSON of a JSON reply; the body text when the reply is not JSON (or its JSON
  // cannot be parsed); unused for a stream.
  QJsonValue data;
  std::shared_ptr<ByteStream> stream;  // set for streamed replies

  bool isStream() const { return bool(stream); }
};

enum class FailureKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badCertificate,
  badResponse,
  cancel,
  connectionError,
  unknown,
};
QString failureKindName(FailureKind kind);

struct HttpFailure {
  FailureKind kind = FailureKind::unknown;
  QString description;
  int status = 0;  // for badResponse
};

// A reply that passed the interceptors, or the failure of the transfer.
struct HttpResult {
  std::optional<ApiReply> reply;
  HttpFailure failure;
  bool ok() const { return reply.has_value(); }
  static HttpResult success(ApiReply r) {
    HttpResult h;
    h.reply = std::move(r);
    return h;
  }
  static HttpResult failed(HttpFailure f) {
    HttpResult h;
    h.failure = std::move(f);
    return h;
  }
};
