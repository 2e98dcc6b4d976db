#pragma once
// The reply code that the token, reply-code and developer interceptors react to.

#include <QtCore/QString>
#include <optional>
#include <stdexcept>

struct ApiReply;

struct ReplyCode {
  qint64 code = 0;
  QString message;  // empty for a streamed reply
};

class ReplyCodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr qint64 kCodeSuccess = 10000;

// For a status-200 reply: a stream's first `api-code` value (0 when absent); a reply object's
// `code` and `msg`. Nothing (no reaction) for another status or a text reply. Throws
// ReplyCodeError (or JsonTypeError) when the code or message cannot be read.
std::optional<ReplyCode> readReplyCode(const ApiReply& reply);
