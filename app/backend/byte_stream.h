#pragma once
// The body of a streamed reply as byte chunks. Chunks that arrive before anyone listens are
// kept and handed over on listen(). Dropping the last reference (or cancel()) stops the
// transfer behind it, so a reply that is replaced (a repeated request) does not keep
// downloading.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <functional>
#include <memory>
#include <optional>

#include "app/backend/http_types.h"

class ByteStream : public std::enable_shared_from_this<ByteStream> {
 public:
  using OnData = std::function<void(const QByteArray&)>;
  using OnError = std::function<void(const HttpFailure&)>;
  using OnDone = std::function<void()>;

  explicit ByteStream(std::function<void()> stopTransfer = {});
  ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Exactly one of onError and onDone follows the data, unless the listener cancels first.
  void listen(OnData onData, OnError onError, OnDone onDone);
  // Stops the transfer; no further events reach the listener.
  void cancel();
  // The listener took in a whole piece of the answer (bytes alone may never make one).
  void pieceTaken();

  // Producer side.
  void onPieceTaken(std::function<void()> fn) { onPieceTaken_ = std::move(fn); }
  void push(const QByteArray& chunk);
  void fail(const HttpFailure& failure);
  void end();
  bool isClosed() const { return closed_; }

 private:
  void deliver();

  std::function<void()> stopTransfer_;
  std::function<void()> onPieceTaken_;
  OnData onData_;
  OnError onError_;
  OnDone onDone_;
  bool listening_ = false;
  bool cancelled_ = false;
  bool closed_ = false;
  QList<QByteArray> pending_;
  std::optional<HttpFailure> failure_;
  bool ended_ = false;
};
