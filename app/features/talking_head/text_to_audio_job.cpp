/*
 * Sends a text to be spoken, then follows the job until its audio is ready, keeping everything it
 * learns in the owner's voice state. A submission and a later status query end in the same reply
 * handler, which turns the answer into a task result and a stored audio. A submission must come
 * first: its reply supplies the audio id and sets the flag without which a check returns the
 * stored result and asks nothing.
 */
#include "app/features/talking_head/text_to_audio_job.h"

#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/talking_head/audio_info.h"
#include "app/features/talking_head/oral_voice_logic.h"

TextToAudioJob::TextToAudioJob(OralVoiceLogic& owner) : owner_(owner) {}

void TextToAudioJob::set(TaskStatus status, std::optional<QString> message) {
  owner_.voice().textToAudioResult = TaskResult(status, std::move(message));
}

Task<bool> TextToAudioJob::submit() {
  auto self = owner_.guard();
  if (!owner_.checkCanSubmit(true)) co_return false;
  // A second press leaves the state of the running submission untouched and still returns true, so
  // the caller goes on to the checks as after a first press.
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return true;
  const std::function<void()> closeLoading = showLoading();
  OralVoiceState& s = owner_.voice();
  // The previous audio and its flag go before the request is sent; otherwise a check made before
  // the reply would query the old id.
  s.dubbingAudio.reset();
  s.textToAudioRunning = false;
  set(TaskStatus::running);
  log("OralSystem logic Submit PostData Start: ", s.postData.toText());
  // The hold moves into post() and so lasts until the back end answers, not just until this method
  // returns. A refusal that arrives during the wait below is already in the result when the caller
  // first checks.
  post(std::move(hold));
  co_await delay(kLoadingWaitMs);
  closeLoading();
  co_return true;
}

Task<> TextToAudioJob::post(ActionGuard::Hold hold) {
  auto self = owner_.guard();
  ++submissions_;
  RequestOptions options;
  options.receiveTimeoutMs = kReceiveTimeoutMs;
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/submitTextToAudio"),
                                                           owner_.voice().postData.toJson(), options);
  // Released once the answer is in, before the reply is handled, so the guard doesn't cover the
  // lookup of a finished audio.
  hold.release();
  co_await onReply(r, true);
}

Task<TaskResult> TextToAudioJob::check() {
  auto self = owner_.guard();
  if (owner_.voice().textToAudioRunning) co_await query();
  co_return owner_.voice().textToAudioResult;
}

Task<> TextToAudioJob::query() {
  auto self = owner_.guard();
  OralVoiceState& s = owner_.voice();
  // Without an id there is nothing to ask about, so the job counts as failed and no request is
  // made.
  if (!s.dubbingAudio || s.dubbingAudio->audio_id.isEmpty()) {
    set(TaskStatus::failed);
    co_return;
  }
  const QJsonObject body{{QStringLiteral("audio_id"), s.dubbingAudio->audio_id}};
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/submitTextToAudioQuery"), body);
  co_await onReply(r, false);
}

Task<> TextToAudioJob::onReply(ApiResult answer, bool submitted) {
  auto self = owner_.guard();
  OralVoiceState& s = owner_.voice();
  if (submitted) log("OralSystem logic Submit resp: ", answer.data);
  // A refused submission ends as closed and is toasted; a failed query ends as failed, drops the
  // audio and shows no toast here.
  if (!answer.success) {
    if (submitted) {
      set(TaskStatus::closed, answer.message);
      if (!answer.message.isEmpty()) showToast(answer.message);
    } else {
      s.dubbingAudio.reset();
      set(TaskStatus::failed, answer.message.isEmpty() ? std::nullopt : std::optional(answer.message));
    }
    co_return;
  }
  try {
    if (!answer.data.isObject()) throw JsonTypeError(QStringLiteral("the audio is no map"));
    const DubbingAudio audio = DubbingAudio::fromJson(answer.data.toObject());
    if (!submitted) {
      log("OralSystem logic check resp: ", answer.data);
      log("OralSystem logic check status: ", audio.status, ", ", TaskStatus::running.value);
    }
    s.dubbingAudio = audio;
    if (audio.status == TaskStatus::done.value) {
      // The status reply is only the signal: a finished job counts as done once the full record
      // has been fetched, and that record replaces the reply's audio.
      const std::optional<DubbingAudio> full = co_await fetchAudioInfo(audio.audio_id);
      if (!full) {
        if (!submitted) s.dubbingAudio.reset();
        set(TaskStatus::failed);
        co_return;
      }
      log("OralSystem logic 配音合成成功, 获取配音数据2, ", json::compactText(full->toJson()));
      s.dubbingAudio = full;
      set(TaskStatus::done);
    } else if (audio.status == TaskStatus::failed.value) {
      if (!submitted) s.dubbingAudio.reset();
      set(TaskStatus::failed, audio.error.isEmpty() ? std::nullopt : std::optional(audio.error));
    } else {
      set(TaskStatus(audio.status));
      // Only a submission's reply raises this flag. Replies to queries update the result and leave
      // the flag as it is.
      if (submitted && audio.status == TaskStatus::running.value) s.textToAudioRunning = true;
    }
  } catch (const std::exception& e) {
    // A reply of the wrong shape lands here too and becomes a failed job instead of an exception
    // in the awaiting caller.
    log("OralSystem logic submitData error ", QString::fromUtf8(e.what()));
    s.dubbingAudio.reset();
    set(TaskStatus::failed);
  }
}

Task<bool> TextToAudioJob::confirm(std::shared_ptr<DubbingAudio> audio) {
  auto self = owner_.guard();
  const std::function<void()> closeLoading = showLoading();
  const QJsonObject body{{QStringLiteral("audio_id"), audio->audio_id}, {QStringLiteral("audio_name"), audio->audio_name}};
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/confirmAudio"), body);
  closeLoading();
  if (r.success) co_return true;
  // Code -1 is only logged; other refusals are toasted when they carry a message. Both return
  // false.
  if (r.code == -1) log("OralSystem logic submitData error ", r.message);
  else if (!r.message.isEmpty()) showToast(r.message);
  co_return false;
}
