/*
 * Steers the chat tab's two inner tabs and acts on the main chat from outside it. Bus events reach
 * the handlers subscribed in onInit and lead to switchTab, which moves the tab and page
 * controllers together; setupTabs has to run first, or switches are ignored. The main chat's
 * controller is looked up in the registry for each operation and may be absent, in which case the
 * operation does nothing. The settings and button calls are coroutines that hold this controller
 * while they wait.
 */
#include "app/features/chat/chat_home_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <exception>
#include <stdexcept>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/features/chat/chat_logic.h"
#include "app/features/chat/chat_setting_sheet.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/state/module_kind.h"

namespace {

const char* const kTabChangeLog = "CreateHomeLogic eventbus changetab";
const char* const kHomeTabLog = "AiLiaotianLogic eventbus";

}  // namespace

// Compares exact meta types, so nothing is converted by accident: a QString holding JSON text, for
// one, throws. The callers catch std::exception, so a bad record ends in their log.
std::optional<ModuleInfo> moduleInfoFrom(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (value.metaType() == QMetaType::fromType<ModuleInfo>()) return value.value<ModuleInfo>();
  if (value.metaType() == QMetaType::fromType<QJsonObject>()) return ModuleInfo::fromJson(value.value<QJsonObject>());
  if (value.metaType() == QMetaType::fromType<QVariantMap>())
    return ModuleInfo::fromJson(QJsonObject::fromVariantMap(value.toMap()));
  throw std::invalid_argument(std::string("module_info is no module but ") + value.metaType().name());
}

AiLiaotianLogic::AiLiaotianLogic(std::shared_ptr<AppLogic> app)
    : app_(app ? std::move(app) : AppLogic::ensureRegistered()) {}

void AiLiaotianLogic::onInit() {
  appEventBus().on<TabChangeEvent>(
      lifetime(), [this](const TabChangeEvent& e) { onTabChange(e); }, QString::fromLatin1(kTabChangeLog));
  appEventBus().on<ChatHomeTabEvent>(
      lifetime(), [this](const ChatHomeTabEvent& e) { onChatHomeTabEvent(e); }, QString::fromLatin1(kHomeTabLog));
  Logic::onInit();
}

int AiLiaotianLogic::initialTabFor(const std::optional<ModuleInfo>& module) {
  return module && module->type == ModuleKind::chat_bot.key() ? kBotsTab : kMainChatTab;
}

void AiLiaotianLogic::setupTabs(int initialIndex) {
  // state.tabs must not be empty, as std::clamp needs an upper bound of at least 0 here. With two
  // tabs an index of 5 becomes 1.
  const int index = std::clamp(initialIndex, 0, int(state.tabs.size()) - 1);
  state.tabController = std::make_shared<TabController>(int(state.tabs.size()), index);
  state.pageController = std::make_shared<PageController>(index);
  state.firstTabShown.set(index == kMainChatTab);
}

void AiLiaotianLogic::switchTab(int index) {
  if (!state.tabController || index < 0 || index >= state.tabController->length()) return;
  state.tabController->animateTo(index);
  // The page jumps at once while the tab bar animates. Both controllers come from setupTabs, so
  // the check of one above covers the other.
  state.pageController->jumpToPage(index);
  state.firstTabShown.set(index == kMainChatTab);
  if (index != kMainChatTab) unfocusMainChat();
}

void AiLiaotianLogic::onTabChange(const TabChangeEvent& event) {
  try {
    log(kTabChangeLog, " ", tabTypeName(event.tabType));
    if (event.tabType != TabType::chat || !event.data) return;
    const std::optional<ModuleInfo> module = moduleInfoFrom(event.data->value(QStringLiteral("module_info")));
    // A jump without a module record leaves the current tab alone; so does a malformed one, which
    // throws before anything is stored.
    if (!module) return;
    state.moduleInfo = module;
    switchTab(initialTabFor(module));
  } catch (const std::exception& e) {
    log(kTabChangeLog, " error ", tabTypeName(event.tabType), " ", e.what());
  }
}

void AiLiaotianLogic::onChatHomeTabEvent(const ChatHomeTabEvent& event) {
  log(kHomeTabLog, " ", event.index);
  switchTab(event.index);
  update();
}

std::shared_ptr<ChatLogic> AiLiaotianLogic::mainChat() const {
  return registry().tryFind<ChatLogic>(chatHeroTag(state.mainBot.bot_id));
}

void AiLiaotianLogic::unfocusMainChat() {
  std::shared_ptr<ChatLogic> chat = mainChat();
  if (chat && chat->state.inputFocus) chat->state.inputFocus->unfocus();
}

Task<> AiLiaotianLogic::unfocusAndWait() {
  auto self = guard();
  unfocusMainChat();
  co_await delay(kUnfocusWaitMs);
}

Task<QString> AiLiaotianLogic::openSettings() {
  auto self = guard();
  std::weak_ptr<Logic> weak = self;
  // The callback holds only a weak pointer, so the captured `this` is used just when lock() shows
  // that the controller still lives.
  std::function<Task<>(QString)> afterClose = [this, weak](QString result) -> Task<> {
    if (!weak.lock()) co_return;
    if (result == QLatin1String("clear")) clearMainChatHistory();
    reloadMainChatSettings();
  };
  const QString result = co_await openChatSettingSheet(state.mainBot.bot_id, std::move(afterClose));
  co_return result;
}

void AiLiaotianLogic::clearMainChatHistory() {
  if (std::shared_ptr<ChatLogic> chat = mainChat()) chat->clearDialogue();
}

void AiLiaotianLogic::reloadMainChatSettings() {
  std::shared_ptr<ChatLogic> chat = mainChat();
  if (!chat) return;
  // Neither is waited for.
  chat->initSetting();
  chat->initTts(true);
}

Task<QList<ModuleInfo>> AiLiaotianLogic::fetchButtons() {
  auto self = guard();
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweet/quickbutton"));
  const QJsonValue buttons = r.data.toObject().value(QStringLiteral("buttons"));
  // Data that is no object yields an empty object and so no array; that case and a failed request
  // return the current strip.
  if (!r.success || !buttons.isArray()) co_return state.quickButtons.get();
  try {
    const QList<ModuleKind> kinds = allModuleKinds();
    QList<ModuleInfo> kept;
    const QJsonArray items = buttons.toArray();
    // A button widget per item: only the answer's first ones are read.
    const int read = shownEntries(items.size(), kMaxQuickButtons, "QuickAccess");
    for (int i = 0; i < read; ++i) {
      // One item that is no object rejects the whole answer: the throw skips the set below, and
      // the buttons already gathered are dropped.
      if (!items.at(i).isObject()) throw JsonTypeError(QString::number(i), "object", items.at(i));
      ModuleInfo module = ModuleInfo::fromJson(items.at(i).toObject());
      // Unknown kinds are dropped after the limit is applied: of 60 items the first 50 are read,
      // and if 3 of these are unknown 47 remain; item 51 does not fill in.
      if (kinds.contains(ModuleKind(module.type))) kept.append(std::move(module));
    }
    state.quickButtons.set(kept);
  } catch (const std::exception& e) {
    log("QuickAccess _fetchDataQa error ", e.what());
  }
  co_return state.quickButtons.get();
}
