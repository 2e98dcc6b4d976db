#pragma once
// Reads a streamed answer. An event stream hands each piece of text before the end marker
// "[DONE]" to onText at once; the JSON object after the marker ends the answer. A plain JSON
// reply has its answer typed out one character every 40 ms instead. onFinish runs exactly
// once per request, as the last callback:
//
//   event stream ended with code 10000          data, true, true
//   plain reply typed out (or stopped typing)   data (cut when stopped), true, true
//   plain reply with a non-text answer          data, true, false
//   final object with another code              data, false, true (toast unless 11002)
//   final text not readable, or none at all     {}, false, true (server-error toast)
//   request failed or stopped before the reply  StreamStopKind, false, false
//   reply stream failed or stopped              StreamStopKind, false, isEventStream

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <variant>

#include "app/backend/utf8_stream_decoder.h"
#include "app/core/cancel_token.h"
#include "app/core/clock.h"

struct StreamStopKind {
  int value = 0;
  static constexpr int kNetworkError = 1;  // failed while not cancelled
  static constexpr int kStopped = 2;       // the caller cancelled
  static StreamStopKind networkError() { return {kNetworkError}; }
  static StreamStopKind stopped() { return {kStopped}; }
  bool operator==(const StreamStopKind&) const = default;
};

using StreamResult = std::variant<QJsonValue, StreamStopKind>;

class StreamReply : public std::enable_shared_from_this<StreamReply> {
 public:
  using OnText = std::function<void(const QString& piece)>;
  using OnDone = std::function<void(const QJsonValue& data, bool asText)>;
  using OnFinish = std::function<void(const StreamResult& result, bool success, bool third)>;
  using OnStreamEnd = std::function<void()>;
  struct Callbacks {
    OnText onText;
    OnDone onDone;
    OnFinish onFinish;
    OnStreamEnd onStreamEnd;  // optional; may run once per piece after the marker
  };

  static inline const QString kEndMarker = QStringLiteral("[DONE]");

  StreamReply(Callbacks callbacks, CancelToken cancelToken, bool encrypted);
  ~StreamReply();

  // One decoded piece of an event stream / of a plain reply. True when it completed a piece
  // of the answer: text for the screen, or the final object.
  bool onChunk(QString piece);
  bool onPlainChunk(const QString& piece);
  // The body ended: without a final object this finishes as an unreadable final text.
  void onBodyEnd();
  // The transfer of the body failed (connection lost, cancelled, malformed text).
  void onBodyError(const QString& error, bool isEventStream);

  bool isFinished() const { return finished_; }
  const QString& streamedText() const { return streamedText_; }
  const QString& trailer() const { return trailer_; }
  bool doneSeen() const { return doneSeen_; }

  int typeIntervalMs = 40;

 private:
  enum class Step { FinishStreamed, TypeOut };
  void resolveJson(Step step, bool atEnd = false);
  void finishStreamed(const QJsonObject& reply);
  void typeOutAnswer(const QJsonObject& reply);
  void typeOutTick();
  void finishUnreadable(const QString& error);
  void finish(const StreamResult& result, bool success, bool third);

  Callbacks cb_;
  CancelToken cancelToken_;
  bool encrypted_ = false;
  QString streamedText_;
  QString heldBack_;  // a tail that may be the start of a marker split between pieces
  bool doneSeen_ = false;
  QString trailer_;
  bool resolved_ = false;  // the final object was taken
  bool plain_ = false;
  bool finished_ = false;

  QJsonObject typedReply_;
  QStringList codePoints_;
  qsizetype position_ = 0;
  ClockTimer typeTimer_;
};

// Feeds a streamed body's bytes through the UTF-8 decoder into a StreamReply.
class StreamBodyReader {
 public:
  // `onPiece` runs whenever the reply took a whole piece of the answer.
  StreamBodyReader(std::shared_ptr<StreamReply> reply, bool isEventStream, std::function<void()> onPiece = {});
  // False once the bytes are malformed (the reply has then been finished with an error).
  bool feed(const QByteArray& bytes);
  void end();
  void fail(const QString& error);
  bool isEventStream() const { return eventStream_; }

 private:
  std::shared_ptr<StreamReply> reply_;
  bool eventStream_;
  std::function<void()> onPiece_;
  Utf8StreamDecoder decoder_;
};
