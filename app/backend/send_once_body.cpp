/*
 * Serves a request body from memory or from an owned device, using QIODevice's position to tell a
 * forward move from a rewind.
 */
#include "app/backend/send_once_body.h"

#include <algorithm>
#include <cstring>

SendOnceBody::SendOnceBody(QByteArray bytes, QObject* parent) : QIODevice(parent), bytes_(std::move(bytes)) {
  // Unbuffered: what Qt read is what left, with no read-ahead of our own in between.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SendOnceBody::SendOnceBody(std::unique_ptr<QIODevice> source, QObject* parent)
    : QIODevice(parent), source_(std::move(source)) {
  // A source that fails this test leaves the device closed.
  if (source_ && source_->isOpen() && source_->isReadable() && !source_->isSequential())
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SendOnceBody::~SendOnceBody() = default;

qint64 SendOnceBody::size() const { return source_ ? source_->size() : bytes_.size(); }

bool SendOnceBody::seek(qint64 pos) {
  // After 100 bytes were read, seek(0) is refused, while seek(100) is not.
  if (started_ && pos < this->pos()) {
    repeatRefused_ = true;
    return false;
  }
  if (source_ && !source_->seek(pos)) return false;
  return QIODevice::seek(pos);
}

qint64 SendOnceBody::readData(char* data, qint64 maxSize) {
  if (maxSize > 0) started_ = true;
  if (source_) return source_->read(data, maxSize);
  const qint64 at = pos();
  // With 10 bytes and position 8, a read of 4 gives 2; at the end it gives 0.
  const qint64 n = std::clamp<qint64>(bytes_.size() - at, 0, maxSize);
  if (n > 0) std::memcpy(data, bytes_.constData() + at, size_t(n));
  return n;
}
