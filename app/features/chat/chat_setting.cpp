/*
 * Holds the state behind the chat settings sheet and writes choices to prefs or, for the answer
 * models, to the back end and ChatDb. init() fills the state and calls update(), on which the
 * sheet rebuilds itself. Model edits change state.models first and then pass through queueModels()
 * and sendModels(), which share next_ and sending_ so that one request runs at a time. Once
 * nothing is waiting, the list read back from ChatDb replaces the edited one, so a failed request
 * undoes the edit on screen.
 */
#include "app/features/chat/chat_setting.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/core/haptic.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/translations.h"
#include "app/features/chat/chat_config.h"
#include "app/shell/app_logic.h"
#include "app/state/chat_db.h"

namespace {

// The sheet reads the key "lable" under this same spelling. The text is translated here, once, so
// an option keeps the language it was built in; without an icon that key is left out.
QVariantMap settingOption(const char* labelKey, int value, const QString& icon = {}) {
  QVariantMap m{{QStringLiteral("lable"), tr_(labelKey)}, {QStringLiteral("value"), value}};
  if (!icon.isEmpty()) m.insert(QStringLiteral("icon"), icon);
  return m;
}

QJsonArray settingModelsJson(const QList<ChatModel>& models) {
  QJsonArray a;
  for (const ChatModel& m : models) a.append(m.toJson());
  return a;
}

}  // namespace

ChatSettingState::ChatSettingState() {
  voiceGenderOptions = {settingOption("chat_setting_voice_gender_male", 0),
                        settingOption("chat_setting_voice_gender_female", 1)};
  dispositionOptions = {settingOption("chat_setting_disposition_1", 1, QString::fromUtf8("\U0001F916\uFE0F")),
                        settingOption("chat_setting_disposition_2", 2, QString::fromUtf8("\U0001F92A")),
                        settingOption("chat_setting_disposition_3", 3, QString::fromUtf8("\U0001F970"))};
  styleOptions = {settingOption("chat_setting_style_1", 1, QString::fromUtf8("\U0001F9D1\u200D\U0001F4BB")),
                  settingOption("chat_setting_style_2", 2, QString::fromUtf8("\u2696\uFE0F")),
                  settingOption("chat_setting_style_3", 3, QString::fromUtf8("\U0001F929"))};
}

namespace {

// The stored configuration; a broken one is logged and the rows keep their defaults.
ChatConfig storedChatConfig() {
  const QString text = prefs().getText(QLatin1String(chat_keys::CHAT_SETTING_CONFIG));
  if (text.isEmpty()) return {};
  try {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // Qt reports a parse failure through err and does not throw, so it is turned into an exception
    // to end in the same catch as a wrong root type.
    if (err.error != QJsonParseError::NoError) throw JsonTypeError(err.errorString());
    if (!doc.isObject()) throw JsonTypeError(QStringLiteral("config"), "map", QJsonValue(doc.array()));
    log("ChatSetting load localConfig ", text);
    return ChatConfig::fromJson(doc.object());
  } catch (const std::exception& e) {
    log("ChatSetting decode local config error ", e.what());
    return {};
  }
}

}  // namespace

Task<> ChatSetting::init() {
  auto self = guard();
  log("ChatSetting init ", state.botId);
  state.showVoiceRow = !AppLogic::ensureRegistered()->state.isWideLayout;
  const ChatSettings stored = ChatSettings::read();
  state.voiceEnabled.set(stored.voice);
  state.qaEnabled.set(stored.qa);
  state.disposition.set(stored.disposition);
  state.style.set(stored.style);
  state.voiceGender.set(stored.voiceGender);
  state.config = storedChatConfig();
  state.models = ChatDb::getModels();
  if (state.models.isEmpty()) {
    state.models = co_await fetchChatConfig(state.botId);
    // The sheet may have closed during the wait; the state is then left alone.
    if (isClosed()) co_return;
    // The configuration came with the models.
    state.config = storedChatConfig();
  }
  update();
  log("ChatSetting load model ", settingModelsJson(state.models));
}

void ChatSetting::setVoiceEnabled(bool on) {
  haptic();
  state.voiceEnabled.set(on);
  prefs().setBool(QLatin1String(chat_keys::CHAT_SETTING_VOICE), on);
}

void ChatSetting::setQaEnabled(bool on) {
  haptic();
  state.qaEnabled.set(on);
  prefs().setBool(QLatin1String(chat_keys::CHAT_SETTING_QA), on);
}

void ChatSetting::setVoiceGender(int position) {
  // Logged before the set, so it shows the former choice.
  log("index: ", position, ", initialIndex: ", state.voiceGender.get());
  haptic();
  state.voiceGender.set(position);
  prefs().setInt(QLatin1String(chat_keys::CHAT_SETTING_VOICE_GENDER), position);
}

// Unlike the model edits this does not call update(); the sheet's card handler does so afterwards
// to move the highlight.
void ChatSetting::setDisposition(int value) {
  state.disposition.set(value);
  prefs().setInt(QLatin1String(chat_keys::CHAT_SETTING_DISPOSITION), value);
}

void ChatSetting::setStyle(int value) {
  state.style.set(value);
  prefs().setInt(QLatin1String(chat_keys::CHAT_SETTING_STYLE), value);
}

void ChatSetting::addModel(ChatModel model) {
  if (state.models.size() >= 2) return;
  state.models.append(std::move(model));
  queueModels(state.models.first().model_id, state.models.last().model_id);
}

// Finds the slot by model_id; an unknown id changes nothing. `old` may refer into state.models, as
// the sheet passes it, so it must not be read once the slot is overwritten.
void ChatSetting::changeModel(const ChatModel& old, ChatModel chosen) {
  qsizetype at = -1;
  for (qsizetype i = 0; i < state.models.size(); ++i) {
    if (state.models[i].model_id == old.model_id) {
      at = i;
      break;
    }
  }
  log("changeModel ", at);
  if (at < 0) return;
  // The newcomer takes over the slot's sort, so the order stays as it was.
  chosen.sort = state.models[at].sort;
  state.models[at] = std::move(chosen);
  queueModels(state.models.first().model_id,
              state.models.size() < 2 ? QStringLiteral("0") : state.models.last().model_id);
}

void ChatSetting::removeModel(const ChatModel& model) {
  // One model has to stay, so a lone one is not removed.
  if (state.models.size() <= 1) return;
  state.models.removeIf([&](const ChatModel& m) { return m.model_id == model.model_id; });
  if (state.models.isEmpty()) return;
  queueModels(state.models.first().model_id, QStringLiteral("0"));
}

void ChatSetting::reorderModels(int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= state.models.size()) return;
  // newIndex counts the moved row as still in place: with two models, 0 to 2 becomes 1 once the
  // row is taken out, while 1 to 0 needs no shift.
  if (oldIndex < newIndex) --newIndex;
  newIndex = std::clamp(newIndex, 0, int(state.models.size()) - 1);
  ChatModel moved = state.models.takeAt(oldIndex);
  state.models.insert(newIndex, std::move(moved));
  for (qsizetype i = 0; i < state.models.size(); ++i) state.models[i].sort = i;
  queueModels(state.models.first().model_id, state.models.last().model_id);
}

void ChatSetting::queueModels(QString id1, QString id2) {
  update();
  // Only the newest list matters: a change made while one is on its way replaces any waiting.
  next_ = ModelRequest{std::move(id1), std::move(id2), state.models};
  if (!sending_) sendModels();
}

Task<> ChatSetting::sendModels() {
  auto self = guard();
  sending_ = true;
  QList<ChatModel> stored;
  // With A under way, edits B and then C leave only C in next_, so A and C are sent and B is
  // skipped.
  while (next_) {
    ModelRequest request = std::move(*next_);
    // Moving the value out leaves the optional engaged; without the reset the loop would not end.
    next_.reset();
    stored = co_await useModel(request.id1, request.id2, request.models);
    if (isClosed()) co_return;
  }
  sending_ = false;
  state.models = stored;
  update();
}

// The local history goes first, so a failed request does not bring it back. botId is taken by
// value because the coroutine may outlive the caller's string.
Task<> ChatSetting::clearChat(QString botId) {
  auto self = guard();
  co_await ChatDb::instance().clearBot(botId);
  co_await postClear(botId);
  if (!isClosed()) update();
}

Task<bool> ChatSetting::postClear(QString botId) {
  QJsonObject body;
  body.insert(QStringLiteral("bot_id"), botId);
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chat/clear"), body);
  if (r.code < 0) log("_clearHistory error ", r.message);
  co_return true;
}

Task<QList<ChatModel>> ChatSetting::useModel(QString modelId1, QString modelId2, QList<ChatModel> models) {
  QJsonObject body;
  body.insert(QStringLiteral("model_id1"), modelId1);
  body.insert(QStringLiteral("model_id2"), modelId2);
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chatV2/useModel"), body);
  if (r.code < 0) {
    // No answer at all: the back end may not know of the change, so keep the list as it was.
    log("ChatSetting useModel error ", r.message);
    co_return ChatDb::getModels();
  }
  if (!r.success) hooks::showToast(r.message);
  ChatDb::saveModels(models);
  co_return ChatDb::getModels();
}
