#pragma once
// Runs one streamed tool answer: posts "/toolCollection/send", grows the answer text as the
// pieces come, and on the end fills a ToolMessage for its owner. The owner keeps it (and the
// cancel token postData returns); the answer view only reads it.
//
//   token = stream->postData(toolId, formJson, imageOriginal, onChunk, onEnd);
//   token.cancel();   // stop: the stop report goes to the back end, onEnd still runs
//
// A stream that fails (cut at the size cap, its connection lost) ends with no answer, as the
// chat drops such an answer: the text shown is emptied and onEnd gets an empty message.

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/state/tool_records.h"

class WriterStream : public std::enable_shared_from_this<WriterStream> {
 public:
  using OnChunk = std::function<void(const QString& piece)>;
  using OnEnd = std::function<void(const ToolMessage& message)>;

  Obs<QString> answer;      // the text shown
  Obs<bool> waiting{false};  // from the request until the first text or the end
  ToolMessage message;
  QString requestId;
  QString toolId;
  // Told after every change the view should redraw for (waiting, message type).
  Listeners changed;
  // Counts a finished answer for the rating prompt (the owner's app logic).
  std::function<void()> countForRating;

  CancelToken postData(const QString& toolId, const QString& form, int imageOriginal = 0,
                       OnChunk onChunk = {}, OnEnd onEnd = {});
  // Sends the stop report; resolves to the reply's data, nullopt when the call failed.
  Task<std::optional<QJsonValue>> postStop(QString toolId, QString answerSoFar);
  // The owner has gone: a running end still sends its stop report, nothing else runs.
  void detach() { detached_ = true; }
  bool isDetached() const { return detached_; }

 private:
  // How a stream ended: its final payload, the caller's stop, or a failed transfer.
  enum class End { answered, stopped, failed };
  void onText(quint64 run, const QString& piece);
  Task<> onFinish(quint64 run, QJsonValue data, End end);
  void setWaiting(bool on);

  quint64 run_ = 0;  // the latest postData; ends of earlier runs are dropped
  OnChunk onChunk_;
  OnEnd onEnd_;
  bool detached_ = false;
};

// Reads a closing payload's answer type; nullopt (and a log line) when the payload is no map or
// its values have the wrong types, so the message keeps its type.
std::optional<QString> writerAnswerType(const QJsonValue& data);
