/*
 * Passes chunks from a producer to one listener in order, then reports how the transfer finished.
 * push, fail and end record what happened, and deliver hands it on once listen has been called.
 * closed_ means that the producer's side is over, cancelled_ that the listener wants nothing more;
 * either one makes later producer calls do nothing.
 */
#include "app/backend/byte_stream.h"

ByteStream::ByteStream(std::function<void()> stopTransfer) : stopTransfer_(std::move(stopTransfer)) {}

ByteStream::~ByteStream() {
  // After fail or end the transfer is already over and must not be stopped again.
  if (!closed_ && stopTransfer_) stopTransfer_();
}

void ByteStream::listen(OnData onData, OnError onError, OnDone onDone) {
  onData_ = std::move(onData);
  onError_ = std::move(onError);
  onDone_ = std::move(onDone);
  listening_ = true;
  deliver();
}

void ByteStream::cancel() {
  if (cancelled_) return;
  auto keep = weak_from_this().lock();  // the callbacks dropped here may hold the last reference
  cancelled_ = true;
  onData_ = {};
  onError_ = {};
  onDone_ = {};
  pending_.clear();
  if (!closed_ && stopTransfer_) {
    // Marked closed before stopping, so the destructor does not stop the transfer a second time.
    closed_ = true;
    auto stop = std::move(stopTransfer_);
    stop();
  }
}

void ByteStream::pieceTaken() {
  if (!closed_ && !cancelled_ && onPieceTaken_) onPieceTaken_();
}

void ByteStream::push(const QByteArray& chunk) {
  if (closed_ || cancelled_) return;
  pending_.append(chunk);
  if (listening_) deliver();
}

void ByteStream::fail(const HttpFailure& failure) {
  if (closed_ || cancelled_) return;
  closed_ = true;
  failure_ = failure;
  if (listening_) deliver();
}

void ByteStream::end() {
  if (closed_ || cancelled_) return;
  closed_ = true;
  ended_ = true;
  if (listening_) deliver();
}

void ByteStream::deliver() {
  auto keep = weak_from_this().lock();  // a listener may drop the last reference meanwhile
  // A listener may cancel from inside a callback: re-check after each one.
  while (!pending_.isEmpty() && !cancelled_) {
    const QByteArray chunk = pending_.takeFirst();
    if (onData_) {
      // Runs a copy, because a cancel() from inside the callback clears onData_ and would destroy
      // the function while it executes.
      auto fn = onData_;
      fn(chunk);
    }
  }
  if (cancelled_) return;
  if (failure_) {
    auto fn = std::move(onError_);
    const HttpFailure f = *failure_;
    // Cleared before the callback runs, so a nested deliver() cannot report the failure twice.
    failure_.reset();
    onData_ = {};
    onDone_ = {};
    if (fn) fn(f);
  } else if (ended_) {
    ended_ = false;
    auto fn = std::move(onDone_);
    onData_ = {};
    onError_ = {};
    if (fn) fn();
  }
}
