/*
 * Turns the body of a streamed reply into callbacks for text, end of text and result.
 * StreamBodyReader decodes the bytes and passes the text to onChunk for an event stream, or to
 * onPlainChunk otherwise. StreamReply hands on the text before the end marker and gathers the rest
 * in trailer_, which resolveJson parses as the final object. From then on resolved_ shuts out
 * further input, while finished_ follows with onFinish, which for a typed-out answer comes later.
 */
#include "app/backend/stream_reply.h"

#include "app/backend/app_state_access.h"
#include "app/backend/backend_hooks.h"
#include "app/core/translations.h"
#include "app/backend/crypto.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/state/app_state.h"

namespace {

QString trimLeadingSpace(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && s[i].isSpace()) ++i;
  return s.mid(i);
}

// Length of the longest tail of `text` that is a proper beginning of the marker.
qsizetype markerPrefixAtEnd(const QString& text, const QString& marker) {
  // For a marker of [END], the text hi[E gives 2. A whole marker is left out, as the caller has
  // already searched for one.
  for (qsizetype k = std::min(text.size(), marker.size() - 1); k > 0; --k)
    if (text.endsWith(QStringView(marker).left(k))) return k;
  return 0;
}

QStringList splitCodePoints(const QString& text) {
  QStringList out;
  for (qsizetype i = 0; i < text.size();) {
    // A character outside the basic plane takes two UTF-16 units and must not be cut in half; a
    // lone surrogate goes out as one entry.
    const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    out.append(text.mid(i, n));
    i += n;
  }
  return out;
}

}  // namespace

StreamReply::StreamReply(Callbacks callbacks, CancelToken cancelToken, bool encrypted)
    : cb_(std::move(callbacks)), cancelToken_(std::move(cancelToken)), encrypted_(encrypted) {}

StreamReply::~StreamReply() = default;

bool StreamReply::onChunk(QString piece) {
  if (finished_ || resolved_) return false;
  bool whole = false;
  if (!doneSeen_) {
    // Blank pieces trim to nothing and leave streamedText_ empty, so the trimming goes on until
    // the first character that is not a space.
    if (streamedText_.isEmpty()) piece = trimLeadingSpace(piece);
    streamedText_ += piece;
    // The marker may be split between pieces: look for it in what is held back plus this
    // piece, and hold back a tail that could still begin one.
    QString pending = heldBack_ + piece;
    heldBack_.clear();
    QString text;
    const qsizetype at = pending.indexOf(kEndMarker);
    if (at >= 0) {
      doneSeen_ = true;
      text = pending.left(at);
      trailer_ += pending.mid(at + kEndMarker.size());
    } else {
      const qsizetype keep = markerPrefixAtEnd(pending, kEndMarker);
      text = pending.left(pending.size() - keep);
      heldBack_ = pending.right(keep);
    }
    whole = !text.isEmpty();
    if (cb_.onText) cb_.onText(text);
  } else {
    trailer_ += piece;
  }
  // Runs again for each further piece until the final object is read, so the callback must bear
  // repeats.
  if (doneSeen_ && cb_.onStreamEnd) cb_.onStreamEnd();
  resolveJson(Step::FinishStreamed);
  return whole || resolved_;
}

bool StreamReply::onPlainChunk(const QString& piece) {
  if (finished_ || resolved_) return false;
  plain_ = true;
  trailer_ += piece;
  resolveJson(Step::TypeOut);
  return resolved_;
}

void StreamReply::onBodyEnd() {
  if (finished_ || resolved_) return;
  if (!heldBack_.isEmpty()) {
    // The stream ended on what only looked like the start of a marker: it was text.
    const QString text = std::exchange(heldBack_, QString());
    if (cb_.onText) cb_.onText(text);
  }
  // At the end no more text can complete the object, so a failed parse is now final.
  resolveJson(plain_ ? Step::TypeOut : Step::FinishStreamed, true);
}

void StreamReply::onBodyError(const QString& error, bool isEventStream) {
  // Once the final object is read, a broken connection no longer matters and an answer being typed
  // out goes on.
  if (finished_ || resolved_) return;
  const bool cancelled = cancelToken_.isCancelled();
  if (!cancelled) hooks::showToast(tr_("global_chat_network_error"));
  log("stream response2 ", cancelled, ", error: ", error);
  finish(cancelled ? StreamStopKind::stopped() : StreamStopKind::networkError(), false, isEventStream);
}

void StreamReply::resolveJson(Step step, bool atEnd) {
  if (finished_ || resolved_) return;
  // The test on the last character spares a parse for most pieces of an object; one followed by a
  // line break in the same piece waits for more text or the body's end.
  if (!atEnd && (trailer_.isEmpty() || !trailer_.endsWith(QLatin1Char('}')))) return;
  const auto parsed = json::parse(trailer_.toUtf8());
  if (!parsed || !parsed->isObject()) {
    // A partial object can end with "}" too: wait for the rest, and judge at the end.
    if (atEnd)
      finishUnreadable(trailer_.isEmpty() ? QStringLiteral("the stream ended without a final object")
                                          : QStringLiteral("the final text is not a JSON map"));
    return;
  }
  resolved_ = true;
  QJsonObject reply = parsed->toObject();
  const QJsonValue data = reply.value(QStringLiteral("data"));
  if (encrypted_ && data.isString() && !data.toString().isEmpty()) {
    try {
      const auto key = backendAppState()->bodyKey;
      if (!key) throw CryptoError("the body key is not set");
      const auto plain = json::parse(aesDecryptHex(data.toString(), *key).toUtf8());
      if (!plain) throw std::runtime_error("deciphered data is not JSON");
      reply.insert(QStringLiteral("data"), *plain);
    } catch (const std::exception& e) {
      // The data then stays as it came, and code and msg are still judged below.
      log("resolveJson onResponse decrypt error ", e.what());
    }
  }
  try {
    const qint64 code = json::integer(reply, QStringLiteral("code"), -1);
    const QJsonValue msg = reply.value(QStringLiteral("msg"));
    if (!msg.isString()) throw JsonTypeError(QStringLiteral("msg"), "String", msg);
    if (code == 10000) {
      if (step == Step::FinishStreamed)
        finishStreamed(reply);
      else
        typeOutAnswer(reply);
      return;
    }
    // 11002 is the code ResponseCodeInterceptor answers with the login sheet; it gets no toast.
    if (code != 11002) hooks::showToast(msg.toString());
    finish(reply.value(QStringLiteral("data")), false, true);
  } catch (const std::exception& e) {
    finishUnreadable(QString::fromUtf8(e.what()));
  }
}

void StreamReply::finishUnreadable(const QString& error) {
  resolved_ = true;
  log("resolveJson stream response error ", error);
  hooks::showToast(tr_("global_server_error"));
  finish(QJsonObject(), false, true);
}

void StreamReply::finishStreamed(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QStringLiteral("data"));
  if (cb_.onDone) cb_.onDone(data, true);
  finish(data, true, true);
}

void StreamReply::typeOutAnswer(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QStringLiteral("data"));
  if (!data.isObject()) throw JsonTypeError(QStringLiteral("data"), "Map", data);
  const QJsonObject d = data.toObject();
  const QString answerType = json::text(d, QStringLiteral("answer_type"));
  // Only text is typed out; another answer type is handed on whole and at once. An empty type
  // counts as text.
  if (!answerType.isEmpty() && answerType != QLatin1String("text")) {
    if (cb_.onDone) cb_.onDone(data, false);
    finish(data, true, false);
    return;
  }
  codePoints_ = splitCodePoints(json::text(d, QStringLiteral("answer")));
  typedReply_ = reply;
  position_ = 0;
  auto self = shared_from_this();  // typing outlives the body's stream
  // The timer repeats until finish stops it, which also lets go of the reference its callback
  // holds.
  typeTimer_.start(typeIntervalMs, true, [self] { self->typeOutTick(); });
}

void StreamReply::typeOutTick() {
  if (finished_) return;
  // Each tick shows one code point. A cancel is noticed at the next tick: with abc and two shown,
  // the answer is cut to ab.
  if (position_ < codePoints_.size() && !cancelToken_.isCancelled()) {
    const QString ch = codePoints_[position_++];
    if (cb_.onText) cb_.onText(ch);
    return;
  }
  // Never before the start, even for an empty answer.
  position_ = std::max<qsizetype>(0, std::min(position_, codePoints_.size() - 1));
  QJsonObject data = typedReply_.value(QStringLiteral("data")).toObject();
  if (cancelToken_.isCancelled()) {
    const QString cut = codePoints_.mid(0, position_).join(QString());
    data.insert(QStringLiteral("answer"), cut);
    log("token.isCancelled ", cut);
  }
  if (cb_.onDone) cb_.onDone(data, true);
  finish(data, true, true);
}

void StreamReply::finish(const StreamResult& result, bool success, bool third) {
  // The flags are set before onFinish runs, so a call from inside it cannot finish the reply
  // twice.
  if (finished_) return;
  finished_ = true;
  resolved_ = true;
  typeTimer_.stop();
  auto onFinish = cb_.onFinish;
  auto keep = weak_from_this().lock();  // the timer may have held the last reference
  if (onFinish) onFinish(result, success, third);
}

// ---- StreamBodyReader

StreamBodyReader::StreamBodyReader(std::shared_ptr<StreamReply> reply, bool isEventStream,
                                   std::function<void()> onPiece)
    : reply_(std::move(reply)), eventStream_(isEventStream), onPiece_(std::move(onPiece)) {}

bool StreamBodyReader::feed(const QByteArray& bytes) {
  const auto text = decoder_.feed(bytes);
  if (!text) {
    reply_->onBodyError(QStringLiteral("malformed UTF-8 in the reply"), eventStream_);
    return false;
  }
  // Bytes that end inside a character may give no text yet; the decoder keeps them for the next
  // call.
  if (text->isEmpty()) return true;
  bool whole = false;
  if (eventStream_) {
    whole = reply_->onChunk(*text);
  } else {
    log("stream 非流式返回 ", *text);
    whole = reply_->onPlainChunk(*text);
  }
  // Only a piece that brought text or completed the object is reported, so a trickle of trailer
  // fragments does not count as progress.
  if (whole && onPiece_) onPiece_();
  return true;
}

void StreamBodyReader::end() {
  // A character cut off by the end of the body is an error, so onBodyEnd is not reached and the
  // gathered trailer is not judged.
  if (!decoder_.finish()) {
    reply_->onBodyError(QStringLiteral("the reply ended inside a UTF-8 sequence"), eventStream_);
    return;
  }
  reply_->onBodyEnd();
}

void StreamBodyReader::fail(const QString& error) { reply_->onBodyError(error, eventStream_); }
