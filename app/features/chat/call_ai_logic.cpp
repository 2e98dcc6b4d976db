/*
 * Runs a spoken call with a bot: it rings, greets, listens, sends what was heard and reads the
 * streamed answer aloud. Control passes from startCall() through onRingtoneEnd() and
 * afterRingtone() to startConversation(); from then on onSpeechResult() submits final text,
 * onAnswerText() gathers the reply and readOutStream() speaks it piece by piece before listening
 * again. The two sides meet in readOutBuffer, which the answer fills and the reader empties, and
 * readingActive, which speech from the user clears to stop the reader. The dialogue holds its
 * newest entry first, and much of the code works on that first entry.
 */
#include "app/features/chat/call_ai_logic.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QMetaObject>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>
#include <exception>
#include <functional>
#include <utility>

#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/backend/stream_reply.h"
#include "app/core/channel.h"
#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/markdown/markup_cleaner.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/chat/azure_speech_channel.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_setting.h"
#include "app/media/audio_player_client.h"
#include "app/shell/app_logic.h"
#include "app/state/chat_db.h"
#include "app/state/events.h"

namespace {

const QString kCallLocale = QStringLiteral("zh-CN");

// Asks the screen-information plugin to hold the display on, or to let it sleep again.
Task<> keepCallScreenOn(bool on) {
  const QVariantMap args{{QStringLiteral("on"), on}};
  const QString method = QStringLiteral("keepScreenOn");
  const ChannelResult r = co_await channel(QStringLiteral("screen_info")).invoke(method, args);
  // A refusal is logged and nothing more; the call goes on without the display being held.
  if (!r.ok || !r.value.toBool()) log("CallAILogic keepScreenOn ", on, " not held ", r.error.code);
}

// Marks after which the voice may pause, in Latin and Chinese forms, plus the line break.
// spokenPieceLength() cuts at them.
bool isCallPieceMark(QChar c) {
  static const QString marks = QStringLiteral(",，.。!！;；?？:：\n");
  return marks.contains(c);
}

}  // namespace

const QString CallAILogic::kRingtone = QStringLiteral("media/incoming-call.aac");

// The one answer a question streams.
struct CallAILogic::Answer {
  // Shared with the stream callbacks, so an answer stays valid for late ones even after the
  // dialogue has moved on.
  std::shared_ptr<ChatSession> entry;
  QString question;
  QString requestId;
  QString modelId;
  qint64 modelSort = 1;
  // Set by the first piece of text, which also starts the reading.
  bool started = false;
  // What sendQuestion() waits for; completed by onDone, onFinish or resolveStopped().
  Completer<bool> result;
  // Needs a non-empty msg_List, which sendQuestion() checks before it creates an Answer.
  ChatMessage& message() { return entry->msg_List[0]; }
};

CallAILogic::CallAILogic(std::shared_ptr<AppLogic> app)
    : app_(app ? std::move(app) : AppLogic::ensureRegistered()) {
  // Read once; buildAnswerEntry() makes a message for each of these models.
  state.models = ChatDb::getModels();
}

CallAILogic::~CallAILogic() = default;

void CallAILogic::onInit() {
  appEventBus().on<AppLifecycleEvent>(lifetime(), [this](const AppLifecycleEvent& e) {
    try {
      // Going to the background silences the reading and drops the text waiting for it, but does
      // not end the call.
      if (e.state == QLatin1String("paused")) resetCall();
    } catch (const std::exception& error) {
      log("CallAILogic eventbus changetab error ", e.state, " ", error.what());
    }
  });
  // Must exist before startCall(), which takes the pointer at its start and gives up without a
  // player.
  ringtone_ = std::make_unique<AudioPlayer>();
  startCall();
  Logic::onInit();
}

// These two timers have scopes of their own, apart from lifetime(), and their callbacks use this,
// so they are released by hand.
void CallAILogic::onClose() {
  silenceTimer_.release();
  callTimer_.release();
}

Task<> CallAILogic::startCall() {
  // The shared pointer lives in the coroutine's frame and keeps this object alive across each
  // co_await. The other coroutines here do the same.
  auto self = guard();
  const ChatSettings settings = ChatSettings::read();
  state.disposition = settings.disposition;
  state.style = settings.style;
  state.voiceGender = settings.voiceGender;
  keepCallScreenOn(true);
  AudioPlayer* player = ringtone_.get();
  if (!player) co_return;
  // The end of the ringtone can show as a state change and as a completion event. Both are
  // observed, and ringtoneEnded_ makes the first one count.
  player->state().observe(lifetime(), [this] {
    if (ringtone_ && ringtone_->state().get() == PlayerState::completed) onRingtoneEnd();
  });
  player->onComplete(lifetime(), [this] { onRingtoneEnd(); });
  const bool loaded = co_await player->setSourceAsset(kRingtone);
  // While the file loaded, the call may have closed, the player may have been replaced or the
  // ringtone may have ended; starting it now would ring at the wrong time.
  if (isClosed() || ringtone_.get() != player || ringtoneEnded_) co_return;
  if (!loaded) {
    // A ringtone that cannot play must not hold the call back.
    log("CallAILogic ringtone not loaded");
    onRingtoneEnd();
    co_return;
  }
  co_await player->setReleaseMode(ReleaseMode::stop);
  // Checked again because the wait just above gives the same things time to happen.
  if (!isClosed() && !ringtoneEnded_) co_await player->resume();
}

void CallAILogic::onRingtoneEnd() {
  if (ringtoneEnded_ || isClosed()) return;
  ringtoneEnded_ = true;
  // Reported from inside the player's event delivery, which disposing the player ends: the
  // rest runs on the next turn of the event loop.
  std::weak_ptr<Logic> weak = weak_from_this();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, weak] {
        // The weak pointer is tested first: this may already be gone when the queued call runs,
        // and then even isClosed() must not be called.
        if (weak.lock() && !isClosed()) afterRingtone();
      },
      Qt::QueuedConnection);
}

// Frees the player first, then sets up speech, and after kStepMs starts the conversation. Each
// wait is followed by a check for a call closed in the meantime.
Task<> CallAILogic::afterRingtone() {
  auto self = guard();
  if (ringtone_) {
    co_await ringtone_->release();
    co_await ringtone_->dispose();
  }
  if (isClosed()) co_return;
  initSpeech();
  const ChannelResult ready = co_await AzureSpeechChannel::instance().initSpeakTextPlus();
  if (isClosed()) co_return;
  if (!ready.ok) {
    // Without a speech service the call cannot talk: say so once and keep ringing.
    log("CallAILogic initSpeakTextPlus error ", ready.error.code, " ", ready.error.message);
    hooks::showToast(tr_("global_service_unable"));
    co_return;
  }
  std::weak_ptr<Logic> weak = self;
  appClock().after(kStepMs, lifetime(), [this, weak] {
    if (weak.lock() && !isClosed()) startConversation();
  });
}

// Installs the recognition callbacks and sets up the channel once; later calls return at once.
// Without a key or a region it returns false and leaves the channel as it was.
bool CallAILogic::initSpeech() {
  if (state.azureReady) return true;
  const SpeechConfig& config = app_->state.speechConfig;
  if (config.key.isEmpty() || config.region.isEmpty()) return false;
  AzureSpeechChannel& speech = AzureSpeechChannel::instance();
  std::weak_ptr<Logic> weak = weak_from_this();
  // The channel is a shared instance that can outlast this call, hence the weak pointer. Partial
  // and final texts take the same path and differ in finalResult alone.
  auto deliver = [this, weak](const QString& text, bool final) {
    const std::shared_ptr<Logic> alive = weak.lock();
    if (!alive || isClosed()) return;
    AzureSpeechRecognitionResult result;
    result.alternates << AzureSpeechRecognitionWords{text, 1};
    result.finalResult = final;
    onSpeechResult(result);
  };
  speech.onFinalResponse = [deliver](const QString& text) {
    log("ChatLogic _speechAzure final ", text);
    deliver(text, true);
  };
  speech.onSpeech = [deliver](const QString& text) {
    log("ChatLogic _speechAzure RH ", text);
    deliver(text, false);
  };
  speech.onRecognitionStarted = [] {};
  // Zero selects the male voice, all other values the female one.
  const QString voice = state.voiceGender != 0 ? config.female_voice_name : config.male_voice_name;
  const std::optional<QString> error = speech.initialize(config.key, config.region, kCallLocale, config.timeout, voice);
  if (error) log("CallAILogic _initSpeechAzure error ", *error);
  state.azureReady = true;
  log("ChatLogic _initSpeechAzure 3 ", voice);
  return true;
}

void CallAILogic::startConversation() {
  state.ringing = false;
  const QString welcome = trApp(QStringLiteral("call_chat_welcome"));
  // Prepended, as the first entry is the one shown as current and the one firstBubble() looks at.
  state.dialogue.mutate([&](QList<std::shared_ptr<ChatSession>>& list) { list.prepend(buildAnswerEntry(welcome)); });
  update();
  state.readOutBuffer = welcome;
  readOutStream();
  // Listening starts after a fixed delay and does not wait for the greeting to be read out, so the
  // user can speak over it.
  listenLater(kStepMs);
  startCallTimer();
}

void CallAILogic::listenLater(int ms) {
  std::weak_ptr<Logic> weak = weak_from_this();
  appClock().after(ms, lifetime(), [this, weak] {
    if (weak.lock() && !isClosed()) startListening();
  });
}

Task<> CallAILogic::startListening() {
  auto self = guard();
  std::weak_ptr<Logic> weak = self;
  // The channel keeps the callback after the call ends: a late result goes nowhere.
  std::function<void(const AzureSpeechRecognitionResult&)> onResult = [this, weak](const AzureSpeechRecognitionResult& result) {
    const std::shared_ptr<Logic> alive = weak.lock();
    if (alive && !isClosed()) onSpeechResult(result);
  };
  const ChannelResult r = co_await AzureSpeechChannel::instance().recognizerStart(kCallLocale, std::move(onResult));
  if (r.ok)
    log("CallAILogic startListening 3 ", r.value);
  else
    log("CallAILogic listen2 error ", r.error.code, " ", r.error.message);
}

// The reason serves the log alone.
Task<> CallAILogic::stopListening(QString reason) {
  auto self = guard();
  log("CallAILogic stopListening from ", reason);
  const ChannelResult r = co_await AzureSpeechChannel::instance().recognizerStop();
  if (!r.ok) log("CallAILogic stopListening error ", r.error.code);
}

Task<> CallAILogic::pauseSpeaking() {
  auto self = guard();
  co_await AzureSpeechChannel::instance().speakTextPlusPause();
}

// An empty buffer and a cleared readingActive make the loop in readOutStream() end at its next
// check. A speek of 1 marks the message being read, so it is taken back here.
Task<> CallAILogic::resetCall() {
  auto self = guard();
  co_await AzureSpeechChannel::instance().speakTextPlusStop();
  state.readingActive = false;
  state.readOutBuffer.clear();
  state.spokenText.clear();
  if (ChatMessage* m = firstBubble(); m && m->speek == 1) m->speek = 0;
  update();
}

// Null when there is no entry or it has no message. The pointer leads into the entry's list, so
// use it at once and do not keep it across a co_await or a change to that list.
ChatMessage* CallAILogic::firstBubble() const {
  const QList<std::shared_ptr<ChatSession>>& list = state.dialogue.get();
  if (list.isEmpty() || !list.first() || list.first()->msg_List.isEmpty()) return nullptr;
  return &list.first()->msg_List.first();
}

// Runs for partial and final results alike. Each one interrupts the bot and updates the text on
// screen; a final one is also submitted.
void CallAILogic::onSpeechResult(const AzureSpeechRecognitionResult& result) {
  const QString text = result.text();
  log("CallAILogic SpeechResult res ", text);
  state.talking = true;
  state.recognizing = true;
  // Every result restarts the countdown, so recognition is stopped when kSilenceMs pass without a
  // new one.
  silenceTimer_.release();
  appClock().after(kSilenceMs, silenceTimer_, [this] { stopListening(QStringLiteral("time out 2s")); });
  // The user speaks: the answer under way is dropped and its reading stops after its piece.
  cancelAnswer();
  state.readingActive = false;
  pauseSpeaking();
  // An id of -2 marks the user entry still being spoken. Partial results overwrite its text, so
  // "good" followed by "good morning" leaves one entry; an empty result keeps the text already
  // there.
  state.dialogue.mutate([&](QList<std::shared_ptr<ChatSession>>& list) {
    if (list.isEmpty() || !list.first() || list.first()->id != -2 || list.first()->msg_List.isEmpty())
      list.prepend(buildUserSession(text));
    else if (!text.isEmpty())
      list.first()->msg_List.first().msg = text;
  });
  update();
  if (!result.finalResult) return;
  // The utterance is complete; a countdown left running could stop the next round of listening.
  silenceTimer_.release();
  // first() is valid here, since the change above made sure of a top entry with a message.
  const std::shared_ptr<ChatSession> top = state.dialogue.get().first();
  log("CallAILogic SpeechResult submit ", top->msg_List.first().msg);
  // Not waited for: the answer streams while listening is set to resume after kListenAgainMs.
  submit(top);
  state.talking = false;
  listenLater(kListenAgainMs);
}

// Takes one question at a time. generating stays set until sendQuestion() has ended, and a
// question that comes before then gets a toast and is not queued. An empty question adds no answer
// entry.
Task<> CallAILogic::submit(std::shared_ptr<ChatSession> entry) {
  auto self = guard();
  if (state.generating.get()) {
    hooks::showToast(tr_("chat_toast_chating"));
    co_return;
  }
  if (!entry || entry->msg_List.isEmpty()) co_return;
  const QString question = entry->msg_List.first().msg;
  if (question.isEmpty()) co_return;
  state.generating = true;
  const std::shared_ptr<ChatSession> answer = buildAnswerEntry();
  state.dialogue.mutate([&](QList<std::shared_ptr<ChatSession>>& list) { list.prepend(answer); });
  update();
  co_await sendQuestion(question, answer);
  // The entry is closed the same way whether the answer succeeded or failed, so it does not stay
  // pending.
  if (!answer->msg_List.isEmpty()) {
    answer->msg_List.first().speek = 0;
    answer->msg_List.first().id = 0;
  }
  state.generating = false;
  answer->status = 0;
  update();
}

// Posts the question and returns once the answer's result is known: true for a complete answer, or
// for a stopped one of which some text had arrived.
Task<bool> CallAILogic::sendQuestion(QString question, std::shared_ptr<ChatSession> entry) {
  auto self = guard();
  if (!entry || entry->msg_List.isEmpty()) co_return false;
  auto answer = std::make_shared<Answer>();
  answer->entry = entry;
  answer->question = question;
  answer->requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  ChatMessage& m = answer->message();
  m.request_id = answer->requestId;
  // The request counts models from 1: a stored sort of 0 is sent as 1. A message without a model
  // sends id "0" and sort 1.
  answer->modelId = m.model_info ? m.model_info->model_id : QStringLiteral("0");
  answer->modelSort = m.model_info ? m.model_info->sort + 1 : 1;
  // Ends the previous stream while its token is still in state; the token of the new request
  // replaces it below.
  cancelAnswer();

  QJsonObject body;
  body.insert(QStringLiteral("bot_id"), state.bot.bot_id);
  body.insert(QStringLiteral("model_id"), answer->modelId);
  body.insert(QStringLiteral("model_sort"), answer->modelSort);
  body.insert(QStringLiteral("request_id"), answer->requestId);
  body.insert(QStringLiteral("question"), question);
  body.insert(QStringLiteral("stream"), 1);
  body.insert(QStringLiteral("reply_character"), state.disposition);
  body.insert(QStringLiteral("reply_style"), state.style);

  std::weak_ptr<Logic> weak = self;
  StreamReply::Callbacks callbacks;
  callbacks.onText = [this, weak, answer](const QString& piece) {
    if (weak.lock()) onAnswerText(answer, piece);
  };
  callbacks.onDone = [this, weak, answer](const QJsonValue& data, bool isStream) {
    if (!weak.lock()) return;
    log("streamComplateCallback isStream ", isStream, " ");
    try {
      applyStreamAnswer(answer->message(), data);
      update();
      // Completed after the data is applied, because submit() then goes on to finish the entry.
      // Data that throws while being applied ends as a failed answer.
      answer->result.complete(true);
    } catch (const std::exception& e) {
      log("streamComplateCallback error ", e.what());
      answer->result.complete(false);
    }
  };
  callbacks.onFinish = [this, weak, answer](const StreamResult& result, bool success, bool isStream) {
    log("streamEndCallback isStream ", isStream, " ", success);
    // The finish can follow onDone, which has then already given the result.
    if (answer->result.isCompleted()) return;
    const auto* kind = std::get_if<StreamStopKind>(&result);
    // A stopped stream may still have useful text, so resolveStopped() decides its result. Other
    // endings complete with false here, or sendQuestion() would wait forever.
    if (weak.lock() && !success && kind && *kind == StreamStopKind::stopped()) {
      resolveStopped(answer);
      return;
    }
    answer->result.complete(false);
  };
  state.cancelToken = DioApi::instance()->postStream(QStringLiteral("/chatV2/send"), body, std::move(callbacks));
  const bool ok = co_await answer->result.task();
  co_return ok;
}

void CallAILogic::onAnswerText(const std::shared_ptr<Answer>& answer, const QString& piece) {
  ChatMessage& m = answer->message();
  // Status 0 stands for text having arrived; resolveStopped() reads it that way.
  m.status = 0;
  m.msg += piece;
  m.displayText->set(m.msg);
  // The first piece clears what is left of earlier reading, then starts the reader after
  // kReadOutStartMs, so that some text can gather first. Later pieces just join the buffer.
  if (!answer->started) {
    answer->started = true;
    state.recognizing = false;
    state.readOutBuffer.clear();
    state.spokenText.clear();
    m.speek = 1;
    state.readingActive = true;
    std::weak_ptr<Logic> weak = weak_from_this();
    appClock().after(kReadOutStartMs, lifetime(), [this, weak] {
      if (weak.lock() && !isClosed()) readOutStream();
    });
  }
  state.readOutBuffer += piece;
  update();
}

Task<> CallAILogic::resolveStopped(std::shared_ptr<Answer> answer) {
  auto self = guard();
  // Reports how much of the answer had arrived. If the reply holds an "answer" string, that
  // replaces the partial text; otherwise the partial text stays.
  const std::optional<QJsonValue> data = co_await postChatStop(state.bot.bot_id, answer->question,
                                                               answer->message().msg, answer->requestId,
                                                               answer->modelId, answer->modelSort);
  ChatMessage& m = answer->message();
  if (data && data->isObject()) {
    const QJsonValue text = data->toObject().value(QStringLiteral("answer"));
    if (text.isString()) {
      m.msg = text.toString();
      m.displayText->set(m.msg);
    }
  }
  // Text had arrived when its first piece set the status to 0.
  answer->result.complete(m.status == 0);
}

void CallAILogic::cancelAnswer() {
  if (state.cancelToken) state.cancelToken->cancel();
}

// Returns how many characters to speak next, up to and including the last mark in the first
// kPieceWindow characters. If the window covers all of "Hi, you. Ok", the last mark is at index 7
// and the result is 8, "Hi, you.". A mark at index 0 does not count, since it would make a piece
// of punctuation alone. Without a mark the whole text is taken, even beyond the window; empty text
// gives 0.
qsizetype CallAILogic::spokenPieceLength(const QString& text) {
  const qsizetype window = std::min<qsizetype>(text.size(), kPieceWindow);
  for (qsizetype i = window - 1; i > 0; --i)
    if (isCallPieceMark(text.at(i))) return i + 1;
  return text.size();
}

// Speaks the buffer piece by piece and looks at it afresh after each, so text that streams in
// during speech is read in the same run.
Task<> CallAILogic::readOutStream() {
  auto self = guard();
  while (true) {
    log("state.ttsText ", state.readOutBuffer);
    if (state.readOutBuffer.isEmpty() || !state.readingActive) co_return;
    state.talking = true;
    // The buffer is taken, cut and its rest put back without a co_await in between, so a new piece
    // of the answer cannot land ahead of that rest.
    const QString taken = std::exchange(state.readOutBuffer, QString());
    const qsizetype cut = spokenPieceLength(taken);
    const QString piece = taken.left(cut);
    state.readOutBuffer = taken.mid(cut);
    state.spokenText += piece;
    update();
    log("_speekStreamText speech ", cut, " ", piece);
    co_await speak(piece);
    if (isClosed()) co_return;
    log("_speekStreamText continue ", state.readingActive);
    // Reached once the piece has stopped. An interruption shows as a cleared readingActive, and
    // the loop then ends even with text left over.
    if (state.readingActive && !state.readOutBuffer.isEmpty()) continue;
    // Ending the reading, by running out or by interruption, hands the turn back to the user.
    startListening();
    state.talking = false;
    state.spokenText.clear();
    if (ChatMessage* m = firstBubble(); m && m->speek == 1) m->speek = 0;
    // Takes the mark off a user entry still open, so the next speech result starts a new entry
    // instead of overwriting it.
    if (!state.dialogue.get().isEmpty() && state.dialogue.get().first()->id == -2) state.dialogue.get().first()->id = 0;
    update();
    co_return;
  }
}

// Returns when the piece has been spoken or was refused, which is what keeps the pieces in
// readOutStream() one after another.
Task<> CallAILogic::speak(QString text) {
  auto self = guard();
  AzureSpeechChannel& speech = AzureSpeechChannel::instance();
  Completer<bool> done;
  speech.onSpeakStarted = [] {};
  // Set before the text is sent, so a very short piece cannot stop unnoticed. It replaces the
  // callback of the piece before.
  speech.onSpeakStopped = [done]() mutable { done.complete(true); };
  const ChannelResult sent = co_await speech.speakTextPlus(MarkupCleaner::plainText(text));
  // A piece the channel refused is never reported as stopped: go on at once.
  if (!sent.ok) {
    log("CallAILogic speak error ", sent.error.code);
    done.complete(false);
  }
  co_await done.task();
}

void CallAILogic::startCallTimer() {
  callTimer_.release();
  callStart_ = appClock().wallMs();
  // The duration comes from the start time, not from counting ticks, so late or missed ticks do
  // not add up to an error.
  appClock().every(1000, callTimer_, [this] { state.callDuration = callClockText(appClock().wallMs() - callStart_); });
}

// 65000 ms gives "01:05", and 3725000 ms, with h = 1, m = 125 / 60 = 2 and s = 5, gives
// "01:02:05". Hours appear from the first full hour on. A negative time, possible when the wall
// clock is set back, shows as "00:00".
QString CallAILogic::callClockText(qint64 elapsedMs) {
  const qint64 x = std::max<qint64>(0, elapsedMs / 1000);
  const qint64 h = x / 3600;
  const qint64 m = (x - 3600 * h) / 60;
  const qint64 s = x % 60;
  auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return h > 0 ? two(h) + u':' + two(m) + u':' + two(s) : two(m) + u':' + two(s);
}

// Ends the call: the answer is cancelled and the speech paused first, then listening and reading
// are stopped and waited for, and the ringtone is freed in case the call closes while it rings.
Task<> CallAILogic::closeCall() {
  auto self = guard();
  keepCallScreenOn(false);
  callTimer_.release();
  ChatSetting::postClear(state.bot.bot_id);  // not waited for
  cancelAnswer();
  pauseSpeaking();
  co_await stopListening(QStringLiteral("pageHide"));
  co_await resetCall();
  if (ringtone_) {
    co_await ringtone_->stop();
    co_await ringtone_->release();
    co_await ringtone_->dispose();
  }
  // Comes last, as it gives up the registry's hold on this logic; self keeps the object alive
  // until the coroutine ends.
  registry().removeInstance<CallAILogic>(std::static_pointer_cast<CallAILogic>(self));
}

std::shared_ptr<ChatSession> CallAILogic::buildUserSession(const QString& text) const {
  auto s = std::make_shared<ChatSession>();
  // Marks the entry as still being spoken, which onSpeechResult() looks for.
  s->id = -2;
  s->type = QStringLiteral("user");
  s->bot = state.bot.bot_id;
  s->create_time = chatNowMs();
  ChatMessage m;
  m.msg = text;
  m.create_time = chatNowMs();
  s->msg_List << m;
  return s;
}

// Builds a pending bot entry, with id -1 and status 1, and one message per stored model. The
// greeting passes its text; submit() passes none and lets the stream fill the message. With three
// models there are three messages, but sendQuestion() asks for the first alone.
std::shared_ptr<ChatSession> CallAILogic::buildAnswerEntry(const std::optional<QString>& text) const {
  auto s = std::make_shared<ChatSession>();
  s->id = -1;
  s->type = QStringLiteral("bot");
  s->status = 1;
  s->bot = state.bot.bot_id;
  s->create_time = chatNowMs();
  QList<std::optional<ChatModel>> models(state.models.begin(), state.models.end());
  // Without a stored model list the call still has one answer, asked with model_id "0".
  if (models.isEmpty()) models << std::nullopt;
  for (const std::optional<ChatModel>& model : models) {
    ChatMessage m;
    m.id = -1;
    m.cid = -1;
    m.status = 1;
    m.model_info = model;
    m.msg = text.value_or(QString());
    m.create_time = chatNowMs();
    s->msg_List << m;
  }
  return s;
}
