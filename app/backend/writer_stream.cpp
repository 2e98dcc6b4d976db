/*
 * Drives one streamed tool answer at a time for a view. postData resets the shown state, takes a
 * new run number and starts the request; the stream's callbacks then come back through onText,
 * which grows the text, and onFinish, which settles the message and tells the owner. Both compare
 * their run number with the latest one, so late callbacks of a replaced request change nothing. A
 * stopped run makes one more call, postStop, before its message is final.
 */
#include "app/backend/writer_stream.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUuid>
#include <exception>
#include <variant>

#include "app/backend/dio_api.h"
#include "app/backend/stream_reply.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/state/chat_records.h"

std::optional<QString> writerAnswerType(const QJsonValue& data) {
  try {
    if (!data.isObject()) throw JsonTypeError(QStringLiteral("data"), "map", data);
    return StreamAnswer::fromJson(data.toObject()).answer_type;
  } catch (const std::exception& e) {
    log("WriterGenerateWidget format data error ", e.what());
    return std::nullopt;
  }
}

void WriterStream::setWaiting(bool on) {
  // onText calls this for every piece, so listeners are told only when the value really changes.
  if (waiting.get() == on) return;
  waiting.set(on);
  changed.notify();
}

CancelToken WriterStream::postData(const QString& tool, const QString& form, int imageOriginal, OnChunk onChunk,
                                   OnEnd onEnd) {
  log("WriterGenerateWidget postdata ", form);
  // The callbacks capture this number by value; raising run_ is what makes earlier runs stale.
  const quint64 run = ++run_;
  toolId = tool;
  onChunk_ = std::move(onChunk);
  onEnd_ = std::move(onEnd);
  // A new answer must not show under the previous answer's type.
  message.type.clear();
  message.msg.clear();
  answer.set(QString());
  setWaiting(true);
  requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);

  QJsonObject body;
  body.insert(QStringLiteral("tool_id"), tool);
  body.insert(QStringLiteral("form"), form);
  body.insert(QStringLiteral("image_original"), imageOriginal);
  body.insert(QStringLiteral("stream"), 1);
  body.insert(QStringLiteral("request_id"), requestId);

  // The callbacks hold only a weak pointer, so a running request does not keep the stream alive
  // once its owner lets go of it.
  std::weak_ptr<WriterStream> weak = weak_from_this();
  StreamReply::Callbacks callbacks;
  callbacks.onText = [weak, run](const QString& piece) {
    if (auto self = weak.lock()) self->onText(run, piece);
  };
  callbacks.onDone = [](const QJsonValue&, bool asText) {
    log("WriterGenerateWidget streamComplateCallback ", asText);
  };
  callbacks.onFinish = [weak, run](const StreamResult& result, bool success, bool) {
    auto self = weak.lock();
    if (!self) return;
    log("WriterGenerateWidget streamEndCallback s: ", success);
    const auto* kind = std::get_if<StreamStopKind>(&result);
    // Of the two result alternatives, a JSON value means a final object arrived or was found
    // unreadable. A stop kind is either the caller's cancel or a failed transfer.
    const End end = !kind ? End::answered : *kind == StreamStopKind::stopped() ? End::stopped : End::failed;
    self->onFinish(run, kind ? QJsonValue() : std::get<QJsonValue>(result), end);
  };
  return DioApi::instance()->postStream(QStringLiteral("/toolCollection/send"), body, std::move(callbacks));
}

void WriterStream::onText(quint64 run, const QString& piece) {
  // The piece that carries the end marker may hold no text: that is no piece of the answer.
  if (run != run_ || detached_ || piece.isEmpty()) return;
  setWaiting(false);
  answer.set(answer.get() + piece);
  if (onChunk_) onChunk_(piece);
}

Task<> WriterStream::onFinish(quint64 run, QJsonValue data, End end) {
  // The callback does not wait for this task, so it holds its own reference; otherwise the object
  // could go away during the stop report.
  auto self = shared_from_this();
  log("WriterGenerateWidget streamEndCallback d: ", QString::fromUtf8(json::compact(data)));
  if (run != run_) co_return;
  if (!detached_) setWaiting(false);
  // What a failed stream left is a cut answer, no answer (its failure has been told).
  if (end == End::failed && !detached_ && !answer.get().isEmpty()) {
    log("WriterGenerateWidget stream failed, answer of ", answer.get().size(), " dropped");
    answer.set(QString());
  }
  message.app_id = ToolMessage::appIdOf(toolId);
  message.msg = answer.get();
  if (end == End::stopped) {
    // This also runs when detached, so the stop is still reported. The request id sent is still
    // this run's, because the run check above has just passed.
    const std::optional<QJsonValue> reply = co_await postStop(toolId, answer.get());
    // Checked again after the wait: a newer postData may have cleared `message` for its own
    // answer, or the owner may have detached.
    if (run != run_ || detached_) co_return;
    if (reply && reply->isObject()) {
      const QJsonValue stopAnswer = reply->toObject().value(QStringLiteral("answer"));
      // The reply's text replaces the one streamed so far only in the message; `answer` is left as
      // shown. Without such a text the message keeps the streamed part.
      if (stopAnswer.isString()) message.msg = stopAnswer.toString();
    }
  } else if (const std::optional<QString> type = writerAnswerType(data)) {
    // A failed stream comes here with a null payload, which yields no type, so the type stays
    // empty as postData left it.
    message.type = *type;
  }
  if (detached_) co_return;
  changed.notify();
  // An empty message is not counted, but onEnd_ below still runs for it, so the owner hears of
  // failed runs too.
  if (!message.msg.isEmpty() && countForRating) countForRating();
  log("WriterGenerateWidget resultAppMsg ", json::compactText(message.toMap()), " ");
  if (onEnd_) onEnd_(message);
}

Task<std::optional<QJsonValue>> WriterStream::postStop(QString tool, QString answerSoFar) {
  auto self = shared_from_this();
  QJsonObject body;
  body.insert(QStringLiteral("tool_id"), tool);
  body.insert(QStringLiteral("answer"), answerSoFar);
  body.insert(QStringLiteral("request_id"), requestId);
  try {
    const QString path = QStringLiteral("/toolCollection/stop");
    const ApiResult r = co_await DioApi::instance()->request(path, body);
    co_return r.data;
  } catch (const std::exception& e) {
    log("WriterGenerateWidget logic _postStop error ", e.what());
    // A failed report becomes nullopt, so onFinish carries on and the owner still gets its end.
    co_return std::nullopt;
  }
}
