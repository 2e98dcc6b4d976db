/*
 * Carries an extraction from the create button to the result text. A submission takes the busy
 * guard, opens the progress dialog, reloads the limits, lets the concrete tab prepare its audio
 * through the cutting, size and upload helpers here, and then posts the audio's address and
 * checksum. The helpers pass their results along in the tab state, while progress goes to the
 * shared observable that the dialog's ring draws. After each wait the page may have been closed,
 * so the code checks for that before it touches the tab or shows a message.
 */
#include "app/features/extract/extract_tab_logic.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/backend/http_types.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/extract/extract_progress_dialog.h"
#include "app/media/audio_extract.h"
#include "app/media/local_file.h"
#include "app/media/upload.h"
#include "app/shell/app_logic.h"
#include "app/state/presign_params.h"
#include "app/widgets/dialogs/warning_dialog.h"

PreSignParams audio2TextPreSignParams() {
  return PreSignParams(QStringLiteral("audio2text"), QStringLiteral("audio"));
}

void copyExtractResult(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  // The log gets the length of the text, not the text itself.
  log("AIVEFile copy ", text.size());
  showToast(tr_("global_action_success_copy"));
}

ExtractTabLogic::ExtractTabLogic(QString prefix, QString from, std::shared_ptr<AppLogic> app)
    : prefix_(std::move(prefix)),
      from_(std::move(from)),
      app_(app ? std::move(app) : AppLogic::ensureRegistered()),
      // Both tabs log their cost under the file tab's name.
      credits_(QStringLiteral("AIVEFile")) {
  // The balance callback holds the app logic weakly and does nothing once that is gone.
  std::weak_ptr<AppLogic> appRef = app_;
  credits_.onBalance([appRef](const QString& balance) {
    if (auto a = appRef.lock()) a->updateAccountInfo(balance);
  });
}

ExtractTabLogic::~ExtractTabLogic() = default;

void ExtractTabLogic::setModule(const ModuleInfo& module) {
  // Stored before the request starts, because fetchConfig() reads the module's type into its body.
  tab().moduleInfo = module;
  fetchConfig();
}

Task<> ExtractTabLogic::fetchConfig() {
  // The guard keeps this controller alive while the coroutine is suspended. It does not keep the
  // page open, hence the isClosed() check after the wait.
  auto self = guard();
  QJsonObject body;
  body.insert(QStringLiteral("from"), from_);
  body.insert(QStringLiteral("type"), tab().moduleInfo ? tab().moduleInfo->type : QString());
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetAudio2Text/config"), body);
  if (isClosed()) co_return;
  applyConfig(answer);
}

void ExtractTabLogic::applyConfig(const ApiResult& answer) {
  // A failed answer leaves the placeholder and the limits as they were.
  if (!answer.success) {
    showToast(answer.message.isEmpty() ? tr_("global_server_error") : answer.message);
    return;
  }
  ExtractTabState& s = tab();
  try {
    const QJsonObject data = answer.data.toObject();
    const QJsonValue placeholder = data.value(QStringLiteral("placeholder"));
    // A missing or empty placeholder keeps the one the tab already shows.
    if (placeholder.isString() && !placeholder.toString().isEmpty()) s.placeholder = placeholder.toString();
    const QJsonValue limit = data.value(QStringLiteral("limit"));
    // Only objects are read: a list (the back end's empty value) or any other kind keeps what was.
    if (limit.isObject()) {
      const QJsonValue duration = limit.toObject().value(QStringLiteral("max_audio_duration"));
      if (duration.isObject()) s.durationLimit = AudioExtractLimit::fromJson(duration.toObject());
      const QJsonValue size = limit.toObject().value(QStringLiteral("max_audio_size"));
      if (size.isObject()) s.sizeLimit = AudioExtractLimit::fromJson(size.toObject());
    }
  } catch (const std::exception& e) {
    log(prefix_, " logic _fetchData error ", QString::fromUtf8(e.what()));
    return;
  }
  update();
}

Task<> ExtractTabLogic::fetchCredits() {
  auto self = guard();
  std::optional<QString> type;
  if (tab().moduleInfo) type = tab().moduleInfo->type;
  const bool kept = co_await credits_.check(QStringLiteral("audio2text_credits"), type);
  // An answer that check() rejects, or one that comes after the close, leaves the tab's cost
  // alone.
  if (!kept || isClosed()) co_return;
  tab().credits = credits_.current().config;
  tab().creditsKnown = credits_.current().known;
  update();
}

Task<bool> ExtractTabLogic::cutAudio(QString videoPath, qint64 durationMs, double base, double span) {
  auto self = guard();
  ExtractTabState& s = tab();
  // Another try with the same video keeps its audio.
  if (!s.audioPath.isEmpty()) co_return true;
  QElapsedTimer took;
  took.start();
  const QString prefix = prefix_;
  ExtractAudioOptions options;
  options.onProgress = [prefix, durationMs, base, span](double ms) {
    // An unknown duration (0) gives no ratio, so the ring stays where it is. The ratio is capped
    // at 1 because the reported time can run past the probed duration. With base 0.1, span 0.3 and
    // 30,000 of 60,000 ms done, the ring stands at 0.25.
    const double ratio = durationMs > 0 ? ms / double(durationMs) : 0;
    log(prefix, " 音频提取 ", ratio, " ", ms, " ", durationMs);
    if (durationMs > 0) setExtractProgress(base + std::min(1.0, ratio) * span);
  };
  const std::optional<QString> audio = co_await extractAudioTrack(videoPath, options);
  log(prefix_, " 音频提取结果 ", audio.value_or(QString()));
  log(prefix_, " 音频提取耗时 ", took.elapsed());
  if (!audio) co_return false;
  // Set only after a successful cut, so a failed one is tried again at the next submission.
  s.audioPath = *audio;
  co_return true;
}

bool ExtractTabLogic::audioWithinSizeLimit() {
  const ExtractTabState& s = tab();
  // A limit of 0 or less means that there is no limit.
  if (s.sizeLimit.limit <= 0) return true;
  const qint64 bytes = QFileInfo(s.audioPath).size();
  log(prefix_, " 音频大小 ", double(bytes) / double(kExtractMegabyte), " ", s.sizeLimit.limit);
  // The limit is in megabytes and inclusive: with a limit of 10, a file of exactly 10,485,760
  // bytes passes. The product is taken in 64 bits, since 2048 megabytes would already overflow a
  // 32-bit int.
  return qint64(s.sizeLimit.limit) * kExtractMegabyte >= bytes;
}

Task<bool> ExtractTabLogic::uploadAudio(double base) {
  auto self = guard();
  ExtractTabState& s = tab();
  const QString path = s.audioPath;
  const std::optional<PreSignResult> pre = co_await fetchPreSign(audio2TextPreSignParams(), path);
  if (!pre) co_return false;
  // Address and checksum are kept in the tab because submit() reads them from there once
  // prepareAudio() has returned true.
  s.audioUrl = pre->submit_url;
  s.audioMd5 = fileMd5(path);
  UploadProgressFn onProgress = [base](qint64 sent, qint64 total) {
    // An unknown total would divide by zero and is skipped. With base 0.5 and half of the bytes
    // sent, the ring stands at 0.65.
    if (total > 0) setExtractProgress(base + double(sent) / double(total) * 0.3);
  };
  const bool uploaded = co_await uploadFile(*pre, LocalFile::own(path), onProgress);
  co_return uploaded;
}

void ExtractTabLogic::stopTicking() {
  // The repeating timer is bound to this lifetime, so releasing it ends the ticks.
  ticker_.release();
  ticking_ = false;
}

void ExtractTabLogic::endSubmission(ActionGuard::Hold& hold) {
  stopTicking();
  hold.release();
  // The member is emptied before the call, so a second pass, or onClose() coming first, finds
  // nothing to close.
  if (auto close = std::exchange(closeDialog_, nullptr)) close();
}

// Closing the page during a submission removes the timer and the dialog at once. The suspended
// submit() still resumes later, and its own endSubmission() then has just the hold left to
// release.
void ExtractTabLogic::onClose() {
  stopTicking();
  if (auto close = std::exchange(closeDialog_, nullptr)) close();
}

Task<> ExtractTabLogic::submit() {
  auto self = guard();
  auto hold = busy_.tryStart();
  // A second tap, or a tap while the link tab's analysis holds the same guard, ends here.
  if (!hold) co_return;
  closeDialog_ = showExtractProgressDialog();
  QString failure;
  try {
    // Loaded before the preparation so that its checks see current limits. If the request fails,
    // the user gets a toast and the preparation goes on with the limits the tab already had.
    co_await fetchConfig();
    const bool prepared = co_await prepareAudio();
    if (!prepared || isClosed()) {
      endSubmission(hold);
      co_return;
    }
    setExtractProgressText(tr_("aivideo_extract_audio_extract"));
    ticking_ = true;
    // The lambda takes its own copy and counts in that; this variable stays 0.
    int ticks = 0;
    const QString prefix = prefix_;
    appClock().every(kExtractTickMs, ticker_, [prefix, ticks]() mutable {
      ++ticks;
      tickExtractProgress();
      log(prefix, " 提取文案 ", ticks * 0.01);
    });
    QJsonObject form;
    form.insert(QStringLiteral("audio_url"), tab().audioUrl);
    form.insert(QStringLiteral("audio_md5"), tab().audioMd5);
    form.insert(QStringLiteral("from"), from_);
    form.insert(QStringLiteral("type"), tab().moduleInfo ? tab().moduleInfo->type : QString());
    RequestOptions options;
    // Four minutes of waiting for this answer, in place of the request's default.
    options.receiveTimeoutMs = kExtractSubmitTimeoutMs;
    const ApiResult answer =
        co_await DioApi::instance()->request(QStringLiteral("/tweetAudio2Text/submit"), form, options);
    // The full ring stays in view for 300 ms before the dialog closes, whether the answer is a
    // success or a failure.
    setExtractProgress(1);
    co_await delay(kExtractCloseDelayMs);
    // Comes before the isClosed() check so that the guard is freed on that way out too, and before
    // the messages below so that they do not appear together with the progress dialog.
    endSubmission(hold);
    if (isClosed()) co_return;
    if (answer.success) {
      log(prefix_, " 解析结果 resp.data: ", answer.data);
      const QJsonValue text = answer.data.toObject().value(QStringLiteral("text"));
      // A missing text, or one of another kind, becomes an empty result, which the page shows as
      // no result card.
      tab().resultText.set(text.isString() ? text.toString() : QString());
      fetchCredits();
      update();
    } else if (answer.code == kExtractWarningCode) {
      showWarningDialog(answer.message);
    } else {
      showToast(answer.message.isEmpty() ? tr_("global_server_error") : answer.message);
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Reached after an exception from any step above; the timer, the guard and the dialog are
  // cleared here as on the other ways out.
  if (!failure.isEmpty()) {
    endSubmission(hold);
    log(prefix_, " 提交数据失败 ", failure);
  }
}
