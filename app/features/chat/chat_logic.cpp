/*
 * Runs a conversation with one bot, from loading its history to sending a question, streaming the
 * answers and storing the exchange. submit appends a user session and a bot session with one
 * message per model, then sendToModel opens a stream for each; the stream callbacks write into
 * those messages and settle a Completer that submit waits on. The outcome decides whether the pair
 * goes to ChatDb or leaves the list and the text returns to the input. The steps share `state`,
 * where `generating` bars a second turn and `cancelTokens` lets a stop, a lost connection or
 * closing end the streams. Coroutines hold guard() across their waits, so the logic outlives them
 * even when its page has closed.
 */
#include "app/features/chat/chat_logic.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUuid>
#include <QtCore/QVariant>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "app/backend/api_result.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/core/base64_text.h"
#include "app/core/channel.h"
#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/chat_config.h"
#include "app/features/chat/chat_setting.h"
#include "app/features/chat/stop_mark.h"
#include "app/media/image_ops.h"
#include "app/media/local_file.h"
#include "app/media/media_cache.h"
#include "app/media/picture_decode.h"
#include "app/media/text_to_speech_client.h"
#include "app/media/upload.h"
#include "app/shell/app_logic.h"
#include "app/shell/connectivity.h"
#include "app/shell/rating_prompt.h"
#include "app/state/chat_db.h"
#include "app/state/events.h"
#include "app/state/presign_params.h"
#include "app/widgets/forms/create_button.h"

namespace {

// Caps both the reported input height and the work of calcLines, which starts no further paragraph
// once this many lines are counted.
constexpr int kMaxInputLines = 6;
// The comparison is strict: with an extent of 1000, an offset of 800 is still near the end and 799
// is far from it.
constexpr double kFarFromEndPx = 200;
constexpr int kScrollMs = 300;
// Reading a streamed answer starts this long after its first text.
constexpr int kReadOutStartMs = 800;

QString compactJson(const QJsonObject& o) { return QString::fromUtf8(json::compact(o)); }

// The first groups of an example-question map, each with its first questions: what the head
// shows and the cache keeps. Values stay as they came, for QuestionGroup to read; `cut` tells
// whether anything was left out.
QJsonObject shownExampleQuestions(const QJsonObject& list, bool* cut) {
  // QJsonObject iterates in key order, so the first groups are the first by key, not by the order
  // in which they were sent.
  QJsonObject shown;
  const int groups = shownEntries(list.size(), ChatLogic::kMaxExampleGroups, "ChatExampleGroups");
  *cut = groups < list.size();
  // The loop below doesn't compare the iterator with the end; it relies on shownEntries giving at
  // most list.size().
  auto it = list.constBegin();
  for (int g = 0; g < groups; ++g, ++it) {
    QJsonValue value = it.value();
    // Trimming copies a group only when it is too long; a shorter array, or a value of another
    // type, passes through untouched.
    if (value.isArray()) {
      const QJsonArray all = value.toArray();
      const int kept = shownEntries(all.size(), ChatLogic::kMaxQuestionsPerGroup, "ChatExampleQuestions");
      if (kept < all.size()) {
        QJsonArray first;
        for (int i = 0; i < kept; ++i) first.append(all.at(i));
        value = first;
        *cut = true;
      }
    }
    shown.insert(it.key(), value);
  }
  return shown;
}

// Stores the example-question cache; an entry too large to be a bounded copy is left out, so
// no later start or setting write pays for it.
void writeQuestionCache(const QMap<QString, QString>& cache) {
  QJsonObject map;
  // The limit is inclusive and counts base64 characters. loadCachedQuestions rejects with the
  // exact opposite test, so what is written here isn't refused for its size when read back.
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (it.value().size() <= ChatLogic::kMaxCachedQuestionsChars) map.insert(it.key(), it.value());
  prefs().setText(QLatin1String(chat_keys::CHAT_CONFIG_QA), compactJson(map));
}

}  // namespace

QString chatHeroTag(const QString& botId) { return QStringLiteral("#super-chat-b:") + botId; }

// What one model's answer needs while it streams.
struct ChatLogic::Answer {
  std::shared_ptr<ChatSession> session;
  // An index rather than a pointer: message() looks the entry up on each call, so it stays right
  // if msg_List moves its storage.
  int index = 0;
  QString question;
  QString requestId;
  QString modelId;
  qint64 modelSort = 1;
  // onAnswerDone, onAnswerFinish and resolveStopped may each complete this. The code counts on the
  // first value standing, since a successful finish completes with false after the done callback
  // has given its verdict.
  Completer<bool> result;
  // Set with the first piece of text, so the buffer is cleared and the timer started once per
  // answer.
  bool readOutStarted = false;
  ChatMessage& message() { return session->msg_List[index]; }
};

ChatLogic::ChatLogic(std::shared_ptr<AppLogic> app)
    : app_(app ? std::move(app) : AppLogic::ensureRegistered()) {
  state.systemTts = std::make_shared<TextToSpeechClient>();
}

ChatLogic::~ChatLogic() = default;

// An empty id stands for no bot, which spares callers a test of state.bot before building a
// request.
QString ChatLogic::botId() const { return state.bot ? state.bot->bot_id : QString(); }

// The subscriptions are bound to lifetime(), which is why onClose doesn't remove them one by one.
void ChatLogic::onInit() {
  state.readAloudOffered = true;
  state.voiceInputOffered = true;
  listenChannel(kConnectivityChanges, lifetime(), [this](const ChannelEvent& e) {
    if (e.kind == ChannelEvent::Data) onConnectivityChanged(e.value);
  });
  // A chat that isn't the main one ignores tab changes: they neither stop its reading nor reload
  // its settings.
  if (state.isMain)
    appEventBus().on<TabChangeEvent>(
        lifetime(), [this](const TabChangeEvent& e) { onTabChange(e); },
        QStringLiteral("ChatLogic eventbus changetab"));
  appEventBus().on<AppLifecycleEvent>(
      lifetime(),
      [this](const AppLifecycleEvent& e) {
        // Pausing the app ends the reading aloud but leaves streams running; this handler cancels
        // no token.
        if (e.state == QLatin1String("paused")) stopReading();
      },
      QStringLiteral("ChatLogic eventbus changetab"));
  Logic::onInit();
}

void ChatLogic::onClose() {
  // Streams are cancelled before the reading stops, because an arriving piece of text would append
  // to readOutBuffer again.
  stopAnswers();
  // A closed chat goes silent.
  if (state.readingMessage || !state.readOutBuffer.isEmpty()) stopReading();
}

// ---- Opening

Task<> ChatLogic::init(QString source) {
  // Keeps the logic alive over the waits below. Being alive is not being open, so isClosed() is
  // still asked once the history arrives.
  auto self = guard();
  co_await initSetting();
  // Started without co_await, so the history doesn't wait for the network reply with the example
  // questions.
  fetchExampleQuestions();
  // Also not awaited. It sets demoPosition to 0 before its first wait, so it can't overwrite the
  // value onHistoryLoaded sets later.
  if (!state.isMain) clearServerConversation();
  log("ChatLogic isMain ", state.isMain);
  log("ChatLogic init ", source);
  if (!state.bot) {
    if (Router* r = installedRouter()) r->back();
    co_return;
  }
  log("ChatLogic init ", source, " ", state.bot->bot_id);
  QList<ChatSession> history = co_await ChatDb::instance().queryHistory(state.bot->bot_id);
  if (isClosed()) co_return;
  onHistoryLoaded(std::move(history));
}

// Runs on opening and again whenever the main chat's tab is selected, so settings changed
// elsewhere take effect on return. They are read after the model list has arrived, and are
// therefore current when applied. With voice switched on, two models still give voiceEnabled
// false, while one or none gives true.
Task<> ChatLogic::initSetting() {
  auto self = guard();
  const QList<ChatModel> models = co_await fetchChatConfig(botId());
  const ChatSettings s = ChatSettings::read();
  // Answers of several models are never read aloud.
  state.voiceEnabled = s.voice && models.size() <= 1;
  state.qaEnabled = s.qa;
  state.disposition = s.disposition;
  state.style = s.style;
  state.voiceGender = s.voiceGender;
  log("ChatLogic initSetting enable: ", state.voiceEnabled);
  log("ChatLogic initSetting qa: ", state.qaEnabled);
  log("ChatLogic initSetting ", state.disposition);
  log("ChatLogic initSetting style: ", state.style);
  log("ChatLogic initSetting gender: ", state.voiceGender);
}

void ChatLogic::onHistoryLoaded(QList<ChatSession> newestFirst) {
  state.sessions.clear();
  state.speechFailureTold.clear();
  // The query returns the newest first, but the list shows the newest at its end, so the order is
  // reversed here. Each session moves into a shared_ptr, because a streaming answer and a reading
  // refer to sessions by pointer.
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
    state.sessions << std::make_shared<ChatSession>(std::move(*it));
  pickNewChatDivider();
  state.sharing = false;
  state.shareSelection.clear();
  if (!state.isMain && !state.sessions.isEmpty()) {
    // The number of sessions loaded is also the index the next added one will get: after a history
    // of 6, demoPosition is 6.
    state.demoPosition = int(state.sessions.size());
    log("ChatLogic demoPositon ", state.demoPosition);
  }
  update();
  // Called after update() and not awaited; scrollToLast itself waits a frame, which gives the list
  // time to take in the loaded sessions.
  if (!state.sessions.isEmpty()) scrollToLast(true);
  if (state.listController) state.listController->onScroll(lifetime(), [this] { onListScroll(); });
}

Task<bool> ChatLogic::clearServerConversation() {
  auto self = guard();
  state.demoPosition = 0;
  co_return co_await ChatSetting::postClear(botId());
}

Task<> ChatLogic::scrollToLast(bool alignBottom) {
  auto self = guard();
  log("开始滚动1 ", alignBottom);
  std::shared_ptr<ChatListView> list = state.listController;
  if (!list || !list->isAttached()) co_return;
  // From now: the list laid out for what was just added is on its way to the end already.
  ++scrollsToLast_;
  // The items just added aren't laid out until the next frame, so aiming earlier would use the old
  // extent.
  Completer<void> frame;
  afterNextFrame(lifetime(), [frame]() mutable { frame.complete(); });
  co_await frame.task();
  // The target is the session count, not the count minus one: with 3 sessions it aims at item 3.
  // It is read after the frame, so sessions added in the meantime count too.
  if (!isClosed() && list->isAttached())
    co_await list->animateToIndex(int(state.sessions.size()), kScrollMs, alignBottom);
  if (isClosed()) co_return;
  // A counter, not a flag, because scrolls can overlap. If a second one starts during the first,
  // the count goes from 2 to 1 when one ends and farFromEnd stays false. onListScroll then works
  // the value out anew, as calls made during the scroll were forced to false.
  --scrollsToLast_;
  onListScroll();
}

void ChatLogic::clearDialogue() {
  // Sessions go before the streams are cancelled. A submit still waiting then finds through
  // holds() that its exchange is gone, and neither stores it nor puts the text back.
  state.sessions.clear();
  state.speechFailureTold.clear();
  stopAnswers();
  state.demoPosition = 0;
  update();
}

// ---- Example questions

QMap<QString, QString> ChatLogic::readQuestionCache() {
  // Maps a bot id to base64 text. Missing or malformed data gives an empty map and a value that
  // isn't a string is skipped. As saving writes the whole map back, whatever is skipped here
  // disappears from the preferences with the next save.
  QMap<QString, QString> cache;
  const QString text = prefs().getText(QLatin1String(chat_keys::CHAT_CONFIG_QA));
  if (text.isEmpty()) return cache;
  const std::optional<QJsonValue> parsed = json::parse(text.toUtf8());
  if (!parsed || !parsed->isObject()) {
    log("ChatLogic load local data error ", "not a JSON map");
    return cache;
  }
  const QJsonObject map = parsed->toObject();
  for (auto it = map.begin(); it != map.end(); ++it)
    if (it.value().isString()) cache.insert(it.key(), it.value().toString());
  return cache;
}

// An entry that is absent, too large or undecodable gives an empty string, which
// fetchExampleQuestions takes as having no cache.
QString ChatLogic::loadCachedQuestions(const QString& botId) {
  QMap<QString, QString> cache = readQuestionCache();
  const auto it = cache.constFind(botId);
  if (it == cache.constEnd()) return {};
  // Measured before decoding, so the size is that of the base64 text: 300 bytes of JSON count as
  // 400 characters.
  if (it->size() > kMaxCachedQuestionsChars) {
    // An older build's copy of a flood: not decoded, and gone before the next start.
    log("ChatLogic load bot local data error ", "too large: ", it->size(), " characters");
    // The log above has to read it->size() first, since erasing ends the iterator's validity.
    cache.erase(it);
    writeQuestionCache(cache);
    return {};
  }
  const std::optional<QString> text = base64ToText(*it);
  if (!text) {
    log("ChatLogic load bot local data error ", "not base64 UTF-8");
    return {};
  }
  return *text;
}

void ChatLogic::saveQuestionCache(const QString& botId, const QString& jsonText) {
  QMap<QString, QString> cache = readQuestionCache();
  const QString entry = QString::fromLatin1(jsonText.toUtf8().toBase64());
  if (entry.size() > kMaxCachedQuestionsChars)
    log("ChatLogic update local data error ", "too large: ", entry.size(), " characters");
  // An oversized entry is inserted all the same: it replaces the bot's former entry, and
  // writeQuestionCache then leaves it out. The bot ends up with no cache instead of an outdated
  // one.
  cache.insert(botId, entry);
  writeQuestionCache(cache);
}

// Cache and network share one Completer. When the cache can be shown, the result is true at once
// and the later reply still replaces the groups. Otherwise the caller waits for the reply and gets
// its verdict.
Task<bool> ChatLogic::fetchExampleQuestions() {
  auto self = guard();
  const QString id = botId();
  Completer<bool> result;
  const QString cached = loadCachedQuestions(id);
  if (!cached.isEmpty()) {
    try {
      const std::optional<QJsonValue> parsed = json::parse(cached.toUtf8());
      // Thrown to reach the catch below, so a cache that isn't a map is logged like one whose
      // groups can't be read, and the request still goes out.
      if (!parsed || !parsed->isObject()) throw JsonTypeError(QStringLiteral("cache"), "map", parsed.value_or(QJsonValue()));
      bool cut = false;
      const QJsonObject shown = shownExampleQuestions(parsed->toObject(), &cut);
      state.exampleGroups << QuestionGroup::listFromJson(shown);
      // An older build kept all it was sent; from now on the cache holds what shows.
      if (cut) saveQuestionCache(id, compactJson(shown));
      update();
      result.complete(true);
    } catch (const std::exception& e) {
      log("ChatLogic load bot local data error ", e.what());
    }
  }
  log("ChatLogic _fetchDataQa botid: ", id, ", localData: ", cached);
  // Not awaited: the outcome comes back through `result`, which may already be complete from the
  // cache.
  postExampleQuestions(id, result);
  const bool ok = co_await result.task();
  co_return ok;
}

Task<> ChatLogic::postExampleQuestions(QString id, Completer<bool> result) {
  auto self = guard();
  QJsonObject body;
  body.insert(QStringLiteral("bot_id"), id);
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chatV2/exampleQuestion"), body);
  onExampleQuestions(r, result);
}

// Gives false only for a reply marked unsuccessful, which also shows its message. A reply whose
// list isn't an object, or one that fails to parse, completes with true and leaves the groups on
// screen as they are.
void ChatLogic::onExampleQuestions(const ApiResult& reply, Completer<bool> result) {
  try {
    if (!reply.success) {
      hooks::showToast(reply.message);
      result.complete(false);
      return;
    }
    const QJsonValue list = reply.data.toObject().value(QStringLiteral("list"));
    if (list.isObject()) {
      // Read before anything changes, so a broken reply keeps what shows.
      bool cut = false;
      // The cut flag goes unread here because the trimmed form is what gets saved in either case.
      const QJsonObject shown = shownExampleQuestions(list.toObject(), &cut);
      const QList<QuestionGroup> groups = QuestionGroup::listFromJson(shown);
      saveQuestionCache(botId(), compactJson(shown));
      state.exampleGroups = groups;
      update();
    }
    result.complete(true);
  } catch (const std::exception& e) {
    log("ChatLogic _fetchDataQa error ", e.what());
    result.complete(true);
  }
}

// ---- Divider, list, input

void ChatLogic::pickNewChatDivider() {
  if (!state.isMain) return;
  // The interval is in minutes and becomes milliseconds: 30 gives 1,800,000. Zero or less means no
  // divider is picked.
  const qint64 interval = app_->state.botSessionInterval * 60 * 1000;
  if (interval <= 0) return;
  const qint64 now = chatNowMs();
  qint64 previous = 0;
  // Walks from the newest session back to the first one older than the interval; the divider gets
  // the id of the session just after it. With 30 minutes and ages of 1, 5 and 50, it is the id of
  // the one aged 5. Age is measured against now, not between neighbours. If the newest is already
  // too old the id is 0, and if none is, dividerSession keeps its value.
  for (auto it = state.sessions.crbegin(); it != state.sessions.crend(); ++it) {
    const ChatSession& s = **it;
    log("######## inval: ", interval, ", mid: ", s.id, ", t: ", now - s.create_time, " ");
    if (s.create_time + interval < now) {
      state.dividerSession = previous;
      log("######## newChatId ", previous);
      update();
      return;
    }
    previous = s.id;
  }
  update();
}

void ChatLogic::onListScroll() {
  if (!state.listController) return;
  // While a scroll to the end is under way the distance is ignored, so the list doesn't count as
  // far from its end on the way there.
  state.farFromEnd = scrollsToLast_ == 0 &&
                     state.listController->maxScrollExtent() - state.listController->offset() > kFarFromEndPx;
}

void ChatLogic::resetInput(const QString& text) {
  if (state.inputController) state.inputController->setText(text);
  // Called directly, so inputLines and inputText follow the text even when no input controller is
  // attached.
  calcLines(text);
}

void ChatLogic::calcLines(const QString& text) {
  // The field's own font; without a field, one of the size the field takes.
  QFont font = state.inputController ? state.inputController->font() : QFont();
  // pixelSize() is -1 for a font set in points, and the line height below needs pixels.
  if (!state.inputController || font.pixelSize() <= 0) {
    // At least 1, because QFont doesn't accept a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(sp(kInputFontUnits)))));
    font.setWeight(QFont::Normal);
  }
  const double lineHeight = font.pixelSize() * kInputLineHeight;
  const double width = state.inputWidth - 2 * su(state.inputPadding);
  int lines = 0;
  // Each paragraph lays out on its own; the strut makes every line one line height.
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    // An empty paragraph still takes a line, so "a", a blank line and "b" make 3. Without a usable
    // width nothing can wrap, and each paragraph counts as one.
    if (width <= 0 || paragraph.isEmpty()) {
      ++lines;
      continue;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // createLine() returns an invalid line once the paragraph's text is used up, which ends the
    // loop. Each line needs its width set before the next is created, as that decides where the
    // next begins.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
    // Checked between paragraphs, so the count may pass the limit within one long paragraph; the
    // clamp below brings it back.
    if (lines >= kMaxInputLines) break;
  }
  const double height = lines * lineHeight;
  // The small subtraction keeps a floating-point remainder from rounding up: a quotient a hair
  // above 3 stays 3 and doesn't become 4. A text of 8 lines is reported as 6.
  const int count = std::clamp(int(std::ceil(height / lineHeight - 1e-9)), 1, kMaxInputLines);
  log("ChatLogic calcLines width ", width, ", lines ", count);
  log("ChatLogic calcLines tpsize: ", height, " ", lineHeight);
  state.inputLines = count;
  state.inputText = text;
}

void ChatLogic::setVoiceMode(bool on) {
  state.voiceInputMode = on;
  update();
}

void ChatLogic::closeExtraPanel() {
  if (state.panelKey) state.panelKey->replay();
  state.panelOpen = false;
}

void ChatLogic::stopOnLeave() {
  stopReading();
  if (state.inputFocus) state.inputFocus->unfocus();
}

void ChatLogic::focusInput() {
  // In voice mode the text field must not take the focus, so submit can call this whatever the
  // input mode.
  if (!state.voiceInputMode && state.inputFocus) state.inputFocus->requestFocus();
}

// ---- Events

void ChatLogic::onConnectivityChanged(const QVariant& kinds) {
  log("ChatLogic 网络发生变化 ", kinds.toStringList().join(QLatin1Char(',')));
  // Acts only on a complete loss of connection during a turn. `generating` isn't reset here;
  // submit does that once its answers have settled.
  if (!state.generating.get() || firstActiveConnectivity(kinds) != kConnectivityNone) return;
  for (const std::optional<CancelToken>& token : std::as_const(state.cancelTokens))
    if (token) token->cancel();
  hooks::showToast(tr_("global_chat_network_error"));
}

void ChatLogic::onTabChange(const TabChangeEvent& event) {
  log("ChatLogic eventbus changetab ", event.index);
  // Index 0 is treated as this chat's own tab: leaving it silences the reading and drops the
  // focus, returning reloads the settings.
  if (event.index != 0)
    stopOnLeave();
  else
    initSetting();
}

// ---- The turn

std::shared_ptr<ChatSession> ChatLogic::buildUserSession(const QString& imageUrl, const QString& question) const {
  auto s = std::make_shared<ChatSession>();
  // A placeholder until ChatDb::addEntry returns the real id; the bot session starts with -1 in
  // the same way.
  s->id = -2;
  s->type = QStringLiteral("user");
  s->bot = botId();
  s->create_time = chatNowMs();
  // The picture comes before the text as a message of its own, so a user session holds one message
  // or two.
  if (!imageUrl.isEmpty()) {
    ChatMessage picture;
    picture.create_time = s->create_time;
    picture.msg = imageUrl;
    picture.msg_type = QStringLiteral("image");
    picture.displayText->set(imageUrl);
    s->msg_List << picture;
  }
  ChatMessage text;
  // Every message keeps its real time: the history read back orders and divides by it.
  text.create_time = s->create_time;
  text.msg = question;
  text.displayText->set(question);
  s->msg_List << text;
  return s;
}

std::shared_ptr<ChatSession> ChatLogic::buildBotSession(const QList<ChatModel>& models) const {
  auto s = std::make_shared<ChatSession>();
  s->id = -1;
  s->type = QStringLiteral("bot");
  s->status = -1;
  s->bot = botId();
  s->create_time = chatNowMs();
  // One message per model, in the order of the models. submit starts the streams by this index, so
  // the order ties each stream to its model_info.
  for (const ChatModel& model : models) {
    ChatMessage m;
    m.id = -1;
    m.cid = -1;
    // -1 means no text has arrived. It turns to 1 with the first piece, 2 when the stream ends and
    // 0 when the answer is final; resolveStopped uses -1 to tell an empty answer from a partial
    // one.
    m.status = -1;
    m.model_info = model;
    m.create_time = chatNowMs();
    s->msg_List << m;
  }
  return s;
}

// Compares pointers, not ids, because unsaved sessions carry the same placeholder ids from one
// turn to the next.
bool ChatLogic::holds(const std::shared_ptr<ChatSession>& session) const {
  return std::any_of(state.sessions.begin(), state.sessions.end(),
                     [&](const std::shared_ptr<ChatSession>& s) { return s == session; });
}

Task<> ChatLogic::submit(QString text) {
  auto self = guard();
  const bool agreed = co_await ensureAiPrivacyConsent(app_->state.isAudit);
  if (!agreed) co_return;
  log("submit ", text);
  // Nothing from this test to `generating = true` waits. A co_await placed between them would let
  // a second submit through.
  if (state.generating.get()) {
    hooks::showToast(tr_("chat_toast_chating"));
    co_return;
  }
  // uploadChatImage fills in this address only after the safety check, so a picture still
  // uploading or refused counts as none.
  const QString imageUrl = state.pickedImage.get().image;
  QString question = text;
  // Only blanks is nothing to ask; anything else goes as typed.
  if (question.trimmed().isEmpty()) question.clear();
  if (!imageUrl.isEmpty() && question.isEmpty()) question = tr_("chat_image_default_prompt");
  if (question.isEmpty()) {
    hooks::showToast(tr_("chat_toast_empty"));
    focusInput();
    co_return;
  }
  state.generating = true;
  std::shared_ptr<ChatSession> user = buildUserSession(imageUrl, question);
  state.sessions << user;
  // The question leaves the input as its bubble appears, not after the scroll.
  resetInput(QString());
  state.inputLines = 1;
  focusInput();
  update();
  co_await scrollToLast();

  QList<ChatModel> models = ChatDb::getModels();
  // The stored models come first; the request is made only when there are none.
  if (models.isEmpty()) models = co_await fetchChatConfig(botId());
  std::shared_ptr<ChatSession> bot = buildBotSession(models);
  state.sessions << bot;
  update();
  // Silences an earlier reading before the new answer begins its own.
  if (state.voiceEnabled) stopReading();
  pickNewChatDivider();

  // One id for the whole turn: each model's request carries it, and so does a later stop request.
  const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::vector<Task<bool>> answers;
  // Every stream is started before the first is awaited, so the models answer side by side instead
  // of in turn.
  for (int i = 0; i < bot->msg_List.size(); ++i) answers.push_back(sendToModel(question, bot, i, requestId, imageUrl));
  // Starts as false when there are no models, since the loop below would otherwise report an empty
  // exchange as answered.
  bool allAnswered = !bot->msg_List.isEmpty();
  // Waits for every answer even after a failure, so no stream is still writing when the sessions
  // are stored or removed. One failure decides for all: true, true, false removes the whole
  // exchange.
  for (Task<bool>& answer : answers) {
    const bool ok = co_await answer;
    allAnswered = allAnswered && ok;
  }
  bot->status = 0;

  // A conversation cleared meanwhile keeps neither the exchange nor its removal.
  if (holds(user) && holds(bot)) {
    if (allAnswered) {
      // The picture is dropped only on success; after a failure it stays picked for another try.
      clearChatImage();
      // The question is stored before the answer, and each placeholder id is replaced by the one
      // the database gives.
      user->id = co_await ChatDb::instance().addEntry(*user);
      bot->id = co_await ChatDb::instance().addEntry(*bot);
      log("submit msg id: ", bot->id);
      for (const ChatMessage& m : bot->msg_List) log("submit msg item id: ", m.id, " ", m.cid);
      countChatForRating(app_->state);
      // Run again because dividerSession may have taken a placeholder id from the pass before
      // saving.
      pickNewChatDivider();
    } else {
      state.sessions.removeIf([&](const std::shared_ptr<ChatSession>& s) { return s == user || s == bot; });
      // Puts back what was typed, not `question`, which may be the default prompt for a picture.
      resetInput(state.voiceInputMode ? QString() : text);
      focusInput();
    }
  }
  // Cleared after the database writes, so the next turn can't begin while this one is still being
  // stored.
  state.generating = false;
  state.answering = false;
  update();
}

Task<bool> ChatLogic::sendToModel(QString question, std::shared_ptr<ChatSession> session, int index,
                                  QString requestId, QString imageUrl) {
  auto self = guard();
  auto answer = std::make_shared<Answer>();
  answer->session = std::move(session);
  answer->index = index;
  answer->question = question;
  answer->requestId = requestId;
  ChatMessage& m = answer->message();
  m.request_id = requestId;
  answer->modelId = m.model_info ? m.model_info->model_id : QStringLiteral("0");
  // Sent counting from one: a sort of 0 becomes 1, which is also the value without model info.
  answer->modelSort = m.model_info ? m.model_info->sort + 1 : 1;
  state.answering = true;
  // Tokens are kept per model id, so a former request to the same model is cancelled before its
  // token is replaced.
  if (const auto it = state.cancelTokens.constFind(answer->modelId); it != state.cancelTokens.constEnd() && *it)
    (*it)->cancel();

  QJsonObject body;
  body.insert(QStringLiteral("bot_id"), botId());
  body.insert(QStringLiteral("model_id"), answer->modelId);
  body.insert(QStringLiteral("model_sort"), answer->modelSort);
  body.insert(QStringLiteral("request_id"), requestId);
  body.insert(QStringLiteral("question"), question);
  body.insert(QStringLiteral("image"), imageUrl);
  body.insert(QStringLiteral("stream"), 1);
  body.insert(QStringLiteral("reply_character"), state.disposition);
  body.insert(QStringLiteral("reply_style"), state.style);

  // Callbacks may arrive after this coroutine has ended, so they hold the logic weakly and lock it
  // before touching `this`.
  std::weak_ptr<Logic> weak = self;
  StreamReply::Callbacks callbacks;
  callbacks.onText = [this, weak, answer](const QString& piece) {
    if (weak.lock()) onAnswerText(answer, piece);
  };
  callbacks.onStreamEnd = [this, weak, answer] {
    if (!weak.lock()) return;
    ChatMessage& msg = answer->message();
    // The test keeps a repeated end signal from causing another update().
    if (msg.status != 2) {
      msg.status = 2;
      update();
    }
  };
  callbacks.onDone = [this, weak, answer](const QJsonValue& data, bool) {
    if (weak.lock()) onAnswerDone(answer, data);
  };
  // Completes the answer even when the logic is gone, so that nothing stays waiting on it.
  callbacks.onFinish = [this, weak, answer](const StreamResult& result, bool success, bool isStream) {
    if (weak.lock())
      onAnswerFinish(answer, result, success, isStream);
    else
      answer->result.complete(false);
  };
  const CancelToken token = DioApi::instance()->postStream(QStringLiteral("/chatV2/send"), body, std::move(callbacks));
  // The entry stays after the answer is done, so a later cancel may reach a token whose stream is
  // already over.
  state.cancelTokens.insert(answer->modelId, token);
  const bool ok = co_await answer->result.task();
  co_return ok;
}

void ChatLogic::onAnswerText(const std::shared_ptr<Answer>& answer, const QString& piece) {
  ChatMessage& m = answer->message();
  // The page is updated just once, on the change of status. Further pieces travel through
  // displayText, which spares a full update for each of them.
  if (m.status != 1) {
    m.status = 1;
    update();
  }
  m.msg += piece;
  m.displayText->set(m.msg);
  readOutAnswer(answer, piece);
}

void ChatLogic::readOutAnswer(const std::shared_ptr<Answer>& answer, const QString& piece) {
  // Answers of several models are never read aloud.
  if (!state.voiceEnabled || answer->session->msg_List.size() > 1) return;
  // If the reading is stopped midway, later pieces still fill the buffer but don't start it again,
  // because readOutStarted stays set.
  if (!answer->readOutStarted) {
    answer->readOutStarted = true;
    state.readOutBuffer.clear();
    answer->message().speek = 1;
    const ChatMessageRef reading{answer->session, answer->index};
    state.readingMessage = reading;
    state.readingActive = true;
    appClock().after(kReadOutStartMs, lifetime(), [this, reading] {
      // Another reading took over meanwhile.
      if (state.readingMessage == reading) readOutStream();
    });
  }
  state.readOutBuffer += piece;
}

void ChatLogic::onAnswerDone(const std::shared_ptr<Answer>& answer, const QJsonValue& data) {
  log("streamComplateCallback isStream ", true);
  try {
    // The message is filled in before the result completes, since submit stores it once the
    // answers are in. Malformed data throws, completes with false and so removes the exchange.
    applyStreamAnswer(answer->message(), data);
    update();
    answer->result.complete(true);
  } catch (const std::exception& e) {
    log("streamComplateCallback error ", e.what());
    answer->result.complete(false);
  }
}

void ChatLogic::onAnswerFinish(const std::shared_ptr<Answer>& answer, const StreamResult& result, bool success,
                               bool isStream) {
  log("streamEndCallback isStream: ", isStream, ", success: ", success);
  if (success) {
    // The done callback decided; a reply that never reached it is no answer.
    answer->result.complete(false);
    return;
  }
  // get_if gives null when the result holds another kind of failure. Only a stop, on an answer not
  // yet decided, goes on to resolveStopped, which keeps the result open until the server has
  // replied.
  const auto* kind = std::get_if<StreamStopKind>(&result);
  if (kind && *kind == StreamStopKind::stopped() && !answer->result.isCompleted()) {
    resolveStopped(answer);
    return;
  }
  answer->result.complete(false);
}

Task<> ChatLogic::resolveStopped(std::shared_ptr<Answer> answer) {
  auto self = guard();
  log("streamEndCallback 失败, 用户取消流式输出 ", answer->message().status);
  // Sends the text received so far. If the request fails or its reply has no string answer, that
  // partial text stays as it is.
  const std::optional<QJsonValue> data = co_await postStop(answer->question, answer->message().msg,
                                                           answer->requestId, answer->modelId, answer->modelSort);
  ChatMessage& m = answer->message();
  if (data && data->isObject()) {
    const QJsonValue text = data->toObject().value(QStringLiteral("answer"));
    if (text.isString()) {
      m.msg = placeStopMark(text.toString());
      m.displayText->set(m.msg);
    }
  }
  // Without any streamed text the answer counts as failed, so submit removes the exchange and puts
  // the question back. With some text, the stopped answer is kept and stored like a full one.
  if (m.status == -1) {
    log("streamEndCallback 失败, 无内容输出 ");
    answer->result.complete(false);
    co_return;
  }
  log("streamEndCallback 失败, 有内容输出 ");
  m.status = 0;
  update();
  answer->result.complete(true);
}

void applyStreamAnswer(ChatMessage& m, const QJsonValue& data) {
  if (!data.isObject()) throw JsonTypeError(QStringLiteral("data"), "map", data);
  // Parsed before any field is assigned, so a throw leaves the message unchanged. The final answer
  // then replaces the text gathered from the pieces.
  const StreamAnswer end = StreamAnswer::fromJson(data.toObject());
  m.msg = end.answer;
  if (end.answer_type == QLatin1String("image")) m.msg_type = QStringLiteral("image");
  m.button = end.button;
  m.search = end.search;
  m.status = 0;
  m.displayText->set(m.msg);
}

Task<std::optional<QJsonValue>> ChatLogic::postStop(QString question, QString answer, QString requestId,
                                                    QString modelId, qint64 modelSort) {
  // Holds the logic during the wait, which the free function postChatStop can't do for it.
  auto self = guard();
  std::optional<QJsonValue> data = co_await postChatStop(botId(), question, answer, requestId, modelId, modelSort);
  co_return data;
}

Task<std::optional<QJsonValue>> postChatStop(QString botId, QString question, QString answer, QString requestId,
                                             QString modelId, qint64 modelSort) {
  QJsonObject body;
  body.insert(QStringLiteral("bot_id"), botId);
  body.insert(QStringLiteral("model_id"), modelId);
  body.insert(QStringLiteral("model_sort"), modelSort);
  body.insert(QStringLiteral("question"), question);
  body.insert(QStringLiteral("answer"), answer);
  body.insert(QStringLiteral("request_id"), requestId);
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chatV2/stop"), body);
  if (!r.success) {
    log("_postStop error ", r.message);
    co_return std::nullopt;
  }
  co_return r.data;
}

// Only asks the streams to end. Their finish callbacks settle the answers, and `generating` stays
// true until submit has wound up the turn.
void ChatLogic::stopAnswers() {
  state.answering = false;
  for (const std::optional<CancelToken>& token : std::as_const(state.cancelTokens))
    if (token) token->cancel();
}

// ---- The picture

Task<> ChatLogic::uploadChatImage(QString path) {
  // Decodes, compresses, saves, uploads and then checks the picture. A step that throws lands in
  // the catch below, which marks the picture as failed.
  auto self = guard();
  try {
    std::optional<QImage> picture = co_await decodeImageFile(path);
    if (!picture || picture->isNull()) throw std::runtime_error("not a picture");
    std::optional<QByteArray> jpeg = co_await compressImage(*picture, 90);
    if (!jpeg) throw std::runtime_error("not compressed");
    SaveFileOptions options;
    // completeBaseName() drops only the last suffix: "my.photo.png" gives the name
    // "my.photo_compress".
    options.name = QFileInfo(path).completeBaseName() + QStringLiteral("_compress");
    options.extension = QStringLiteral("jpg");
    const QString saved = saveFile(*jpeg, options);
    if (saved.isEmpty()) throw std::runtime_error("not saved");
    // Only a file of the temporary folder goes: the user's own pick stays.
    deleteFileByPath(path);
    // Set before the upload begins, with `image` still unset: the local path is known now, the
    // remote address only after the check.
    PickedImage picked;
    picked.path = saved;
    picked.image_width = picture->width();
    picked.image_height = picture->height();
    state.pickedImage = picked;
    log("ChatLogic imageSelect ", picked.toJson());
    state.imageStatus = ChatImageStatus::uploading;
    state.uploadProgress = 0.1;
    update();

    const PreSignParams params(QStringLiteral("chat"), QStringLiteral("image"), appClock().wallMs());
    std::optional<PreSignResult> pre = co_await fetchPreSign(params, saved);
    if (!pre) throw std::runtime_error("获取预签名地址失败");
    state.uploadProgress = 0.2;
    std::weak_ptr<Logic> weak = self;
    UploadProgressFn onProgress = [this, weak](qint64 sent, qint64 total) {
      // Maps the transfer onto 0.19 to 0.99: half sent gives 0.59. The value 1.0 is left for when
      // uploadFile returns, and the test of `total` avoids a division by zero.
      if (weak.lock() && total > 0) state.uploadProgress = double(sent) / double(total) * 0.8 + 0.19;
    };
    const bool uploaded = co_await uploadFile(*pre, LocalFile::own(saved), std::move(onProgress));
    state.uploadProgress = 1.0;
    if (!uploaded) {
      state.imageStatus = ChatImageStatus::failed;
      update();
      co_return;
    }
    const PreSignParams check(QStringLiteral("chat"), QStringLiteral("image"), appClock().wallMs());
    const bool safe = co_await checkImageSafety(check, pre->submit_url);
    if (safe) {
      // From here on submit sends the picture; until now its address was withheld.
      state.pickedImage.mutate([&](PickedImage& p) { p.image = pre->submit_url; });
      state.imageStatus = ChatImageStatus::uploaded;
    } else {
      hooks::showToast(tr_("chat_image_unsafe"));
      state.imageStatus = ChatImageStatus::failed;
    }
    update();
  } catch (const std::exception& e) {
    log("ChatLogic imageSelect error ", e.what());
    state.imageStatus = ChatImageStatus::failed;
    update();
  }
}

void ChatLogic::clearChatImage() {
  // Read before the reset below, which would lose the path of the file to delete.
  const QString path = state.pickedImage.get().path;
  if (!path.isEmpty()) deleteFileByPath(path);
  state.pickedImage = PickedImage();
  state.imageStatus = ChatImageStatus::none;
  update();
}
