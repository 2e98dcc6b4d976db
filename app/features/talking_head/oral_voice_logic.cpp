/*
 * Runs the dubbing pages for recorded, cloned and stock voices on one common base. OralScriptLogic
 * takes the module from the route, restores the last script and loads the configuration, the
 * voices where the member has a voice type, and the module list. OralVoiceLogic adds voice
 * selection, the submit check and the text-to-audio job; the recording and cloning classes add
 * their own upload and submission. Script, voice and speed meet in postData, so changes to them go
 * through the methods here, which also renew canSubmit for the reading sources.
 */
#include "app/features/talking_head/oral_voice_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <cmath>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/url_cache_key.h"
#include "app/media/local_file.h"
#include "app/media/media_source.h"
#include "app/media/upload.h"

namespace {

// The empty voice type makes loadPageData skip the voice list. The text prefix can stay empty too,
// since it is read in OralVoiceLogic, which recording does not use.
OralMember oralRecordMember() {
  return {QStringLiteral("OralRecord"), DubbingType::recording, QStringLiteral("/tweetLipsVideo/recordingDubbing"),
          QString(), QString()};
}
OralMember oralRemakeMember() {
  return {QStringLiteral("OralRemake"), DubbingType::clone, QStringLiteral("/tweetLipsVideo/cloneDubbing"),
          QStringLiteral("clone"), QStringLiteral("aivideo_oral_remake")};
}
OralMember oralSystemMember() {
  return {QStringLiteral("OralSystem"), DubbingType::system, QStringLiteral("/tweetLipsVideo/systemDubbing"),
          QStringLiteral("system"), QStringLiteral("aivideo_oral_system")};
}

// A voice for the log: its addresses without their queries (which may carry signatures).
QString voiceLogText(const VoiceInfo& voice) {
  // Only this copy loses the queries; the voice in use keeps its full addresses.
  VoiceInfo v = voice;
  v.audio_url = urlWithoutQuery(v.audio_url);
  v.voice_avatar = urlWithoutQuery(v.voice_avatar);
  return json::compactText(v.toJson());
}

QString oralErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A whole number under `key` of an answer: a real that is integral, else nothing.
std::optional<int> oralWholeStatus(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) return std::nullopt;
  const auto whole = json::wholeNumber(v.toDouble());
  // The second test turns away whole numbers that do not fit an int: 1.0 gives 1, while 1.5 and
  // 3000000000 give nothing.
  if (!whole || *whole != json::truncatedTo<int>(double(*whole))) return std::nullopt;
  return int(*whole);
}

// The take's own file: only one the program wrote inside its temporary folder is sent.
std::optional<LocalFile> oralTakeFile(const DubbingAudio& take) { return storedRecordFile(take.audio_path); }

// Uploads in two steps: fetchPreSign supplies the upload target, then uploadFile sends the file
// there. The result is the submit_url from the first step, returned only after the second has
// succeeded. Each failure gives nothing, and telling the user is left to the caller.
Task<std::optional<QString>> oralUploadTake(std::shared_ptr<DubbingAudio> take, QString type) {
  const std::optional<LocalFile> file = oralTakeFile(*take);
  if (!file) {
    log("oral upload refused: no own file");
    co_return std::nullopt;
  }
  const std::optional<PreSignResult> pre =
      co_await fetchPreSign(PreSignParams(QStringLiteral("lips_video"), type), file->path());
  if (!pre) co_return std::nullopt;
  const bool uploaded = co_await uploadFile(*pre, *file);
  if (!uploaded) co_return std::nullopt;
  co_return pre->submit_url;
}

}  // namespace

// ---- the family ----

OralScriptLogic::OralScriptLogic(OralMember member, OralScriptState& state, MinMaxLimit* durationLimit)
    : member_(std::move(member)), script_(&state), durationLimit_(durationLimit) {}

void OralScriptLogic::onInit() {
  try {
    // An argument that cannot be read ends in the catch and is then handled like a missing module.
    script_->moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
  } catch (const std::exception& e) {
    log(member_.name, " logic module ", e.what());
  }
  log(member_.name, " logic module ",
      script_->moduleInfo ? json::compactText(script_->moduleInfo->toJson()) : QStringLiteral("null"));
  // The page cannot work without a module, so the start is aborted and the base onInit is not
  // reached.
  if (!script_->moduleInfo) {
    abortStart();
    return;
  }
  Logic::onInit();
}

void OralScriptLogic::onReady() { loadPageData(); }

Task<> OralScriptLogic::loadPageData() {
  auto self = guard();
  // The saved script is put in before the requests begin, so the user sees it at once and a slow
  // answer cannot overwrite what is typed meanwhile.
  if (script_->moduleInfo) setScriptText(loadLastOralScript(script_->moduleInfo->type, member_.type));
  // The tasks are all created before the first co_await, so the requests overlap instead of
  // waiting for one another.
  Task<> config = fetchData();
  std::optional<Task<>> voices;
  if (!member_.voiceType.isEmpty()) voices.emplace(fetchVoiceList());
  Task<> modules = fetchModuleList();
  co_await config;
  if (voices) co_await *voices;
  co_await modules;
  // The page may have closed during the awaits; its state is then left alone.
  if (isClosed()) co_return;
  log(member_.name, " logic 请求结束: ", voices ? QStringLiteral("[null, null, null]") : QStringLiteral("[null, null]"));
  // Counts finished rounds, not successful ones: the loaders log their own errors and return
  // normally.
  ++loadsFinished_;
  update();
}

// For text set by the program rather than typed. The text is stored first and the counter raised
// after it, so whoever watches scriptSets finds the new text, and notices the call even when the
// text is the same as before.
void OralScriptLogic::setScriptText(const QString& text) {
  descChange(text);
  script_->scriptSets.set(script_->scriptSets.get() + 1);
}

void OralScriptLogic::descChange(const QString& text) {
  log(member_.name, member_.type == DubbingType::system ? " logic descChange  " : " logic descChange ", text);
  script_->postData.audio_text = text;
  // size() counts UTF-16 units, so an emoji outside the basic plane counts as 2. checkCanSubmit
  // measures the text the same way.
  script_->textLength = int(text.size());
  // Saved on each change under the module type and the dubbing type together, so the tabs keep
  // separate drafts. loadPageData reads it back with the same pair.
  if (script_->moduleInfo) saveLastOralScript(script_->moduleInfo->type, member_.type, text);
}

Task<> OralScriptLogic::fetchData() {
  auto self = guard();
  const ApiResult r = co_await DioApi::instance()->request(member_.configPath);
  if (isClosed()) co_return;
  try {
    // The test is on the data, not on r.success; an answer without a map goes to the log with its
    // message, and the shown defaults stay.
    if (!r.data.isObject()) throw JsonTypeError(QStringLiteral("dubbing configuration is no map: ") + r.message);
    const QJsonObject data = r.data.toObject();
    updateDisplayPrompt(data.value(QStringLiteral("config")));
    updateDisplayPromptLabels(data.value(QStringLiteral("example")));
  } catch (const std::exception& e) {
    log(member_.name, " logic _fetchData error ", oralErrorText(e));
  }
}

void OralScriptLogic::updateDisplayPrompt(const QJsonValue& config) {
  // Taken back first, so a reload without a usable configuration does not keep the mark of an
  // earlier one.
  script_->configLoaded = false;
  try {
    if (!config.isObject()) return;
    script_->configLoaded = true;
    const QJsonObject o = config.toObject();
    // Each field is replaced only when the answer has it; a missing one keeps its present value.
    if (o.contains(QStringLiteral("text_length")))
      script_->textLimit = MinMaxLimit::fromJson(json::object(o, QStringLiteral("text_length")));
    if (o.contains(QStringLiteral("placeholder"))) script_->placeholder = json::text(o, QStringLiteral("placeholder"));
    // The limit is null for stock voices, whose constructor passes none.
    if (durationLimit_ && o.contains(QStringLiteral("duration")))
      *durationLimit_ = MinMaxLimit::fromJson(json::object(o, QStringLiteral("duration")));
    if (member_.type == DubbingType::system)
      log(member_.name, " logic _updateDisplayPrompt ", json::compactText(script_->textLimit.toJson()));
  } catch (const std::exception& e) {
    log(member_.name, " logic _updateDisplayPrompt ", oralErrorText(e));
  }
}

void OralScriptLogic::updateDisplayPromptLabels(const QJsonValue& example) {
  try {
    if (!example.isArray()) return;
    // Gathered in a local list first, so one bad item leaves the earlier examples whole instead of
    // half replaced.
    QList<ScriptExample> list;
    for (const QJsonValue& item : example.toArray()) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("example item is no map"));
      list.append(ScriptExample::fromJson(item.toObject()));
    }
    script_->examples = list;
  } catch (const std::exception& e) {
    log(member_.name, " logic _updateDisplayPromptLabels ", oralErrorText(e));
  }
}

Task<> OralScriptLogic::fetchModuleList() {
  auto self = guard();
  try {
    const ModuleInfo m = script_->moduleInfo.value_or(ModuleInfo());
    const QJsonObject body{{QStringLiteral("from"), m.from}, {QStringLiteral("type"), m.type}};
    const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweet/toolModule"), body);
    if (!r.success || isClosed()) co_return;
    // A failed request has returned by now and keeps the old list. From here on the old one is
    // gone: an answer with no list, or with a bad item, leaves it empty.
    script_->moduleList.clear();
    const QJsonValue items = r.data.toObject().value(QStringLiteral("list"));
    if (!items.isArray()) co_return;
    QList<ModuleInfo> list;
    for (const QJsonValue& item : items.toArray()) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("module item is no map"));
      list.append(ModuleInfo::fromJson(item.toObject()));
    }
    script_->moduleList = list;
  } catch (const std::exception& e) {
    log(member_.name, " logic fetchModuleList error ", oralErrorText(e));
  }
}

Task<> OralScriptLogic::fetchVoiceList() { co_return; }

// ---- recording ----

OralRecordLogic::OralRecordLogic() : OralScriptLogic(oralRecordMember(), state, &state.durationLimit) {}

Task<std::optional<QString>> OralRecordLogic::uploadRecording(std::shared_ptr<DubbingAudio> take) {
  return oralUploadTake(std::move(take), QStringLiteral("audio-recording"));
}

// The result reads the other way round from most: nothing means success, a text is the message to
// show, and an empty text is a failure without a message.
Task<std::optional<QString>> OralRecordLogic::submitCustomAudio(std::shared_ptr<DubbingAudio> take, SampleText sample) {
  auto self = guard();
  const QJsonObject body{{QStringLiteral("audio_text"), sample.text},
                         {QStringLiteral("audio_url"), take->audio_url},
                         {QStringLiteral("audio_name"), take->audio_name},
                         {QStringLiteral("audio_duration"), take->audio_duration},
                         {QStringLiteral("type"), DubbingType::recording.key()}};
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/submitCustomAudio"), body);
  // Code -1 is only logged; the empty text tells saveRecording to show no toast.
  if (r.code == -1) {
    log("OralSystem logic _submitAudio error ", r.message);
    co_return QString();
  }
  const QJsonValue id = r.data.toObject().value(QStringLiteral("audio_id"));
  if (r.success && id.isString()) {
    // Written into the shared take, so the caller holding the same pointer gets the id without a
    // further return value.
    take->audio_id = id.toString();
    co_return std::nullopt;
  }
  co_return r.message;
}

// Uploads the take, then submits it. The address must be stored in between, because
// submitCustomAudio builds its body from take->audio_url. The loading overlay is closed on each
// way out, and before a toast appears.
Task<bool> OralRecordLogic::saveRecording(std::shared_ptr<DubbingAudio> take, SampleText sample) {
  auto self = guard();
  const std::function<void()> closeLoading = showLoading();
  const std::optional<QString> address = co_await uploadRecording(take);
  if (!address) {
    closeLoading();
    showToast(tr_("global_upload_error"));
    co_return false;
  }
  take->audio_url = *address;
  const std::optional<QString> message = co_await submitCustomAudio(take, sample);
  closeLoading();
  if (!message) co_return true;
  if (!message->isEmpty()) showToast(*message);
  co_return false;
}

// ---- the reading sources ----

OralVoiceLogic::OralVoiceLogic(OralMember member, OralVoiceState& state, MinMaxLimit* durationLimit)
    : OralScriptLogic(std::move(member), state, durationLimit),
      voice_(&state),
      job_(std::make_unique<TextToAudioJob>(*this)) {}

OralVoiceLogic::~OralVoiceLogic() = default;

void OralVoiceLogic::descChange(const QString& text) {
  OralScriptLogic::descChange(text);
  // The check runs silently here, so typing switches canSubmit without raising a toast at each
  // key.
  checkCanSubmit(false);
}

Task<> OralVoiceLogic::fetchVoiceList() {
  auto self = guard();
  const QJsonObject body{{QStringLiteral("type"), member().voiceType}};
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/getVoiceList"), body);
  if (isClosed()) co_return;
  if (!r.data.isObject()) {
    log(member().name, " logic _fetchVoiceList error ", r.message);
    co_return;
  }
  updateDisplaySpeaker(r.data.toObject().value(QStringLiteral("voice")));
}

// Replaces the voice list and selects a voice, staying with the one in postData if it is still
// offered. With "b" chosen and an answer of a, b, c, `kept` becomes 1 and b is selected again; if
// b has gone, the first voice is taken.
void OralVoiceLogic::updateDisplaySpeaker(const QJsonValue& voices) {
  OralVoiceState& s = *voice_;
  s.hasVoices = false;
  try {
    if (voices.isNull() || voices.isUndefined()) return;
    if (!voices.isArray()) throw JsonTypeError(QStringLiteral("voice is no list"));
    s.hasVoices = true;
    QList<VoiceInfo> list;
    std::optional<qsizetype> kept;
    for (const QJsonValue& item : voices.toArray()) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("voice item is no map"));
      VoiceInfo v = VoiceInfo::fromJson(item.toObject());
      // The first match wins, so a repeated voice_id further down does not move the selection.
      if (!kept && !s.postData.voice_id.isEmpty() && v.voice_id == s.postData.voice_id) {
        // The speed in use is copied into the entry because OralSystemLogic::speakerSelect takes
        // its speed from the voice; without this a reload would reset the user's setting.
        v.voice_speed = s.postData.voice_speed;
        // Read before the append, so the size is the index this voice is about to get.
        kept = list.size();
      }
      list.append(v);
    }
    s.voices = list;
    // Stops before list.at(0) would be reached on an empty list. The empty list is already stored,
    // and hasVoices stays true.
    if (list.isEmpty()) throw JsonTypeError(QStringLiteral("the voice list is empty: no voice to select"));
    speakerSelect(list.at(kept.value_or(0)));
  } catch (const std::exception& e) {
    log(member().name, " logic _updateDisplaySpeaker ", oralErrorText(e));
  }
}

// Gives the result and also stores it in canSubmit. The first unmet condition decides the tip: no
// text, then too short a text, then no voice. With a minimum of 10, a text of 9 units gets the
// length tip and one of 10 goes on to the voice test.
bool OralVoiceLogic::checkCanSubmit(bool showTip) {
  OralVoiceState& s = *voice_;
  s.canSubmit = true;
  const qsizetype n = s.postData.audio_text.size();
  QString tip;
  if (n == 0)
    tip = tr_(member().textPrefix + QStringLiteral("_empty_text"));
  else if (n < s.textLimit.min)
    tip = tr_(member().textPrefix + QStringLiteral("_length_text")).replace(QStringLiteral("#MIN#"), QString::number(s.textLimit.min));
  else if (s.postData.voice_id.isEmpty())
    tip = tr_(member().textPrefix + QStringLiteral("_empty_sound"));
  else
    return true;
  if (showTip) showToast(tip);
  s.canSubmit = false;
  return false;
}

// Changes only the value to be submitted; the callers here pass state.speed, which holds the
// setting itself.
void OralVoiceLogic::setDubbingSpeed(double speed) { voice_->postData.voice_speed = speedText(speed); }

Task<bool> OralVoiceLogic::submitTextToAudio() { return job_->submit(); }
Task<TaskResult> OralVoiceLogic::checkTextToAudio() { return job_->check(); }
Task<bool> OralVoiceLogic::confirmDubbingAudio(std::shared_ptr<DubbingAudio> audio) { return job_->confirm(std::move(audio)); }

// ---- stock voices ----

OralSystemLogic::OralSystemLogic() : OralVoiceLogic(oralSystemMember(), state, nullptr) {}

void OralSystemLogic::speakerSelect(const VoiceInfo& voice) {
  log("OralSystem logic speakerSelect ", voiceLogText(voice));
  state.selectedVoice = voice;
  // The voice brings its own speed. When that cannot be read, the present speed stays and is
  // submitted with the new voice.
  if (const std::optional<double> speed = readSpeed(voice.voice_speed)) state.speed = *speed;
  state.postData.voice_id = voice.voice_id;
  // Must follow the line that may change state.speed, or the speed of the previous voice would be
  // sent.
  setDubbingSpeed(state.speed.get());
  checkCanSubmit(false);
}

// ---- cloned voices ----

OralRemakeLogic::OralRemakeLogic() : OralVoiceLogic(oralRemakeMember(), state, &state.durationLimit) {
  // Kept as a replaceable function; it returns a number from 0 up to but not including `bound`.
  random = [](quint32 bound) { return QRandomGenerator::global()->bounded(bound); };
}

// Unlike with stock voices, the speed stored with the voice is not taken over: the present setting
// applies to whichever voice is chosen.
void OralRemakeLogic::speakerSelect(const VoiceInfo& voice) {
  state.selectedVoice = voice;
  state.postData.voice_id = voice.voice_id;
  setDubbingSpeed(state.speed.get());
  checkCanSubmit(false);
}

// A Fisher-Yates shuffle from the end: each place swaps with itself or an earlier one. Empty and
// single lists pass through untouched.
void OralRemakeLogic::shuffleSamples(QList<SampleText>& samples) const {
  for (qsizetype i = samples.size() - 1; i > 0; --i) {
    // The remainder keeps j within 0..i even if a replaced `random` ignores its bound. With no
    // function set j is 0, so a, b, c becomes c, b, a and then b, c, a.
    const qsizetype j = random ? qsizetype(random(quint32(i + 1)) % quint32(i + 1)) : 0;
    samples.swapItemsAt(i, j);
  }
}

// Returns the sample texts to read aloud when cloning is allowed. A refusal by the server is shown
// as a toast, while a failed call with code -1 is only logged.
Task<std::optional<QList<SampleText>>> OralRemakeLogic::checkAllowCloneVoice() {
  auto self = guard();
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/checkAllowCloneVoice"));
  if (r.code == -1) {
    log("OralSystem logic submitData error ", r.message);
    co_return std::nullopt;
  }
  if (!r.success) {
    showToast(r.message);
    co_return std::nullopt;
  }
  log("resp.data: ", r.data);
  const QJsonObject data = r.data.toObject();
  const std::optional<int> allow = oralWholeStatus(data, QStringLiteral("allow"));
  const QJsonValue texts = data.value(QStringLiteral("text"));
  // A missing or fractional `allow` is an empty optional, which also differs from 1 and so counts
  // as not allowed.
  if (allow != 1 || !texts.isArray()) co_return std::nullopt;
  QList<SampleText> samples;
  for (const QJsonValue& t : texts.toArray()) {
    // One entry that is no text voids the whole answer, but an empty array gives an empty list,
    // not nothing.
    if (!t.isString()) co_return std::nullopt;
    samples.append(SampleText{QString(), t.toString()});
  }
  co_return samples;
}

// Has to succeed before submitCloneVoice, which sends the audio_url stored here.
Task<bool> OralRemakeLogic::uploadSample(std::shared_ptr<DubbingAudio> take) {
  auto self = guard();
  log("OralRemake 上传录音: ", take->voice_avatar);
  const std::function<void()> closeLoading = showLoading();
  const std::optional<QString> address = co_await oralUploadTake(take, QStringLiteral("audio-clone"));
  closeLoading();
  if (!address) {
    showToast(tr_("global_upload_error"));
    co_return false;
  }
  take->audio_url = *address;
  co_return true;
}

// Starts a clone and returns at once; the outcome arrives through onCloneReply and is read with
// checkCloneVoice.
void OralRemakeLogic::submitCloneVoice(std::shared_ptr<DubbingAudio> take, SampleText sample) {
  state.clonedVoiceId.clear();
  // Clears what an earlier clone left. The result already says running while cloneRunning is still
  // false, so a check made before the reply reports running and sends no query without a voice id.
  state.cloneRunning = false;
  state.cloneResult = TaskResult(TaskStatus::running);
  ++cloneSubmissions_;
  const QJsonObject body{{QStringLiteral("audio_text"), sample.text},
                         {QStringLiteral("audio_url"), take->audio_url},
                         {QStringLiteral("audio_name"), take->audio_name}};
  // The lambda captures nothing on purpose: its object is gone at the end of this statement, while
  // parameters are copied into the coroutine frame and outlive the suspension.
  [](OralRemakeLogic* self, QJsonObject body) -> Task<> {
    auto keep = self->guard();
    RequestOptions options;
    options.receiveTimeoutMs = TextToAudioJob::kReceiveTimeoutMs;
    const ApiResult r =
        co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/submitCloneVoice"), body, options);
    self->onCloneReply(r, true);
  }(this, body);
}

Task<TaskResult> OralRemakeLogic::checkCloneVoice() {
  auto self = guard();
  // The server is asked only after the submission's reply reported a running task; until then the
  // stored result is returned as it is.
  if (state.cloneRunning) co_await queryCloneVoice();
  co_return state.cloneResult;
}

Task<> OralRemakeLogic::queryCloneVoice() {
  auto self = guard();
  // A query needs the id from the submission's reply; without one the clone is marked failed and
  // no request is sent.
  if (state.clonedVoiceId.isEmpty()) {
    state.cloneResult = TaskResult(TaskStatus::failed);
    co_return;
  }
  const QJsonObject body{{QStringLiteral("voice_id"), state.clonedVoiceId}};
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/submitCloneVoiceQuery"), body);
  onCloneReply(r, false);
}

// Handles the replies of both the submission and the later queries. For example, a submission
// answered with an id and the running status stores the id and sets cloneRunning, so the next
// checkCloneVoice queries that id and its reply comes back here.
void OralRemakeLogic::onCloneReply(const ApiResult& answer, bool submitted) {
  if (answer.success) {
    log("resp.data: ", answer.data);
    const QJsonObject data = answer.data.toObject();
    const QJsonValue id = data.value(QStringLiteral("voice_id"));
    // Taken before the status is looked at; a reply without an id keeps the one already known.
    if (id.isString()) state.clonedVoiceId = id.toString();
    if (const std::optional<int> status = oralWholeStatus(data, QStringLiteral("status"))) {
      if (submitted) log("resp.data status: ", *status);
      const QJsonValue error = data.value(QStringLiteral("error"));
      std::optional<QString> message;
      // An empty error text is treated as no message.
      if (error.isString() && !error.toString().isEmpty()) message = error.toString();
      state.cloneResult = TaskResult(TaskStatus(*status), message);
      if (submitted) {
        log("resp.data status2: ", *status);
        // Only the submission switches querying on; a query's reply changes just the result and,
        // if sent, the id.
        if (*status == TaskStatus::running.value) state.cloneRunning = true;
      }
      return;
    }
  }
  if (answer.code == -1)
    log(submitted ? "OralSystem logic submit remake error " : "OralSystem logic submitData error ", answer.message);
  // Also reached by a successful answer without a whole-number status, which therefore counts as
  // failed.
  state.cloneResult = TaskResult(TaskStatus::failed, answer.message.isEmpty() ? std::nullopt : std::optional(answer.message));
}
