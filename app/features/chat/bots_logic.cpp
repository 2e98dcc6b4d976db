/*
 * Loads the bot categories, then the bots of the selected one, and keeps tabs, lists and swipe
 * feedback in `state`. Both loading paths, `reload` and the pull-down, read through
 * `fetchListRead` and write under the id they asked for, so a tab change while waiting does not
 * misplace an answer. The pager's scroll reports drive the fade between pills and, once a scroll
 * ends, the selected category.
 */
#include "app/features/chat/bots_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <cmath>

#include "app/backend/api_result.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

const QString kBotsLog = QStringLiteral("BotsLogic");
const QString kDefaultItemKey = QStringLiteral("DEX_DEFAULT_ITEM");

QList<CategoryItem> readBotTabs(const ApiResult& r) {
  const QJsonValue tabs = r.data.toObject().value(QStringLiteral("tabs"));
  // Absent or null tabs mean no categories, not an error; any other value that is no list throws,
  // which `fetchTabsData` catches.
  if (tabs.isUndefined() || tabs.isNull()) return {};
  if (!tabs.isArray()) throw JsonTypeError(QStringLiteral("tabs"), "list", tabs);
  QList<CategoryItem> entries;
  const QJsonArray array = tabs.toArray();
  for (qsizetype i = 0; i < array.size(); ++i) {
    // Unlike a bad bot, one bad entry fails the whole answer; its position serves as the name in
    // the error.
    if (!array.at(i).isObject()) throw JsonTypeError(QString::number(i), "object", array.at(i));
    entries.append(CategoryItem::fromJson(array.at(i).toObject()));
  }
  return entries;
}

}  // namespace

QString saveDefaultBot(const QString& botId) {
  QJsonObject item;
  try {
    // Read, change, write back, so the map's other entries survive. If the read throws, `item` is
    // still empty and the write below replaces the unreadable value.
    item = prefs().getJsonMap(kDefaultItemKey).value_or(QJsonObject());
  } catch (const JsonTypeError& e) {
    log(kBotsLog, " saveDefaultBot stored item unreadable ", e.what());
  }
  item.insert(QStringLiteral("bot_id"), botId);
  prefs().setJsonMap(kDefaultItemKey, item);
  return botId;
}

BotsLogic::BotsLogic()
    : state(CategoryTabsHooks{
          .logPrefix = kBotsLog,
          .makeRefresher =
              [this](const CategoryItem& c) -> std::shared_ptr<RefreshTarget> {
                // The same controller is handed to the tabs and kept by category id, which is how
                // `onRefreshed` later finds the header to end.
                auto refresher = std::make_shared<RefreshController>();
                state.refreshers.insert(c.categoryId, refresher);
                return refresher;
              },
          .reload = [this](const CategoryItem& c) { reload(c.categoryId); },
          .update = [this] { update(); },
      }) {}

void BotsLogic::onInit() {
  // Not awaited, so the base set-up does not wait for the categories to arrive.
  start();
  Logic::onInit();
}

Task<> BotsLogic::start() {
  auto self = guard();
  co_await fetchTabsData();
  // The controller may have closed during the wait, and a failed first fetch leaves no category to
  // load.
  if (isClosed() || state.tabs.categories().isEmpty()) co_return;
  co_await reload(selectedCategoryId());
}

Task<bool> BotsLogic::fetchTabsData() {
  auto self = guard();
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chat/tabs"));
  if (!r.success) {
    hooks::showToast(r.message);
    co_return false;
  }
  QList<CategoryItem> entries;
  try {
    entries = readBotTabs(r);
  } catch (const JsonTypeError& e) {
    log("BotsLogic _fetchTabsData error ", e.what());
    co_return false;
  }
  // A category without a name would end the set-up there and leave every later one without
  // a list: it is left out instead.
  QList<CategoryItem> named;
  for (const CategoryItem& c : std::as_const(entries)) {
    if (c.name.isEmpty())
      log(kBotsLog, " tabs skip a category without a name ", c.categoryId);
    else
      named.append(c);
  }
  // An answer with no usable category still counts as success, but the tabs and refreshers already
  // there stay as they are.
  if (named.isEmpty()) co_return true;
  // Cleared before the tabs are applied: `makeRefresher` inserts into this map, and clearing
  // afterwards would drop the new tabs' entries.
  state.refreshers.clear();
  state.tabs.applyTabs(named);
  co_return true;
}

Task<QList<ChatBot>> BotsLogic::fetchListData(QString categoryId) {
  auto self = guard();
  std::optional<QList<ChatBot>> bots = co_await fetchListRead(categoryId);
  co_return bots.value_or(QList<ChatBot>());
}

// The id is taken by value because the coroutine outlives the call's arguments once it suspends.
Task<std::optional<QList<ChatBot>>> BotsLogic::fetchListRead(QString categoryId) {
  auto self = guard();
  const QJsonObject body{{QStringLiteral("category_id"), categoryId}};
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chat/list"), body);
  QList<ChatBot> bots;
  if (!r.success) {
    hooks::showToast(r.message);
    co_return std::nullopt;
  }
  const QJsonValue list = r.data.toObject().value(QStringLiteral("list"));
  // A missing list is a valid answer with no bots; a `list` of the wrong kind gives nullopt, which
  // the pull-down reports as failed.
  if (list.isUndefined() || list.isNull()) co_return bots;
  if (!list.isArray()) {
    log("BotsLogic _fetchListData error list is no list");
    co_return std::nullopt;
  }
  for (const QJsonValue& v : list.toArray()) {
    // One bot that cannot be read is left out; the others still show.
    try {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("bot"), "object", v);
      bots.append(ChatBot::fromJson(v.toObject()));
    } catch (const JsonTypeError& e) {
      log("BotsLogic _fetchListData skip ", e.what());
    }
  }
  co_return bots;
}

Task<> BotsLogic::reload(QString categoryId) {
  auto self = guard();
  QList<ChatBot> bots = co_await fetchListData(categoryId);
  if (isClosed()) co_return;
  // The tabs may have been replaced while the answer was under way, so the id is checked again
  // before its items are set.
  if (state.tabs.hasListState(categoryId)) state.tabs.setItems(categoryId, std::move(bots));
  update();
}

Task<> BotsLogic::refreshChatBotCategory(std::optional<QString> pulled) {
  auto self = guard();
  // The list that was pulled, not the tab that shows when its header starts the reload: else
  // another category would load and the pulled header would never end.
  const QString categoryId = pulled.value_or(selectedCategoryId());
  std::optional<QList<ChatBot>> bots = co_await fetchListRead(categoryId);
  if (isClosed()) co_return;
  // A failed read becomes an empty list here; the last argument is what still tells it from a
  // category without bots.
  onRefreshed(categoryId, bots.value_or(QList<ChatBot>()), bots.has_value());
}

void BotsLogic::onRefreshed(const QString& categoryId, QList<ChatBot> bots, bool received) {
  if (state.tabs.hasListState(categoryId)) state.tabs.setItems(categoryId, std::move(bots));
  update();
  // The header is ended after the items are in place, and also when the read failed; an id without
  // a refresher is passed over.
  if (std::shared_ptr<RefreshController> refresher = state.refreshers.value(categoryId)) refresher->finishRefresh(received);
}

void BotsLogic::onPagerScroll(const PagerScroll& s) {
  if (!s.pageMetrics) return;
  const int rounded = int(std::lround(s.page));
  if (s.kind == PagerScroll::Kind::update) {
    state.currentPage.set(rounded);
    // Page 1.25 rounds to 1: the neighbour is 2 and the fade 255 - 64 = 191. Page 1.75 rounds to
    // 2, with neighbour 1 and again 191. On a whole page neither branch runs and both values stay
    // as last set.
    if (s.page > rounded) {
      state.neighbourPage.set(rounded + 1);
      state.fade.set(255 - int(std::lround((s.page - rounded) * 255)));
    } else if (s.page < rounded) {
      state.neighbourPage.set(rounded - 1);
      state.fade.set(255 - int(std::lround((rounded - s.page) * 255)));
    }
    return;
  }
  // The scroll has ended; -1 matches no page index, which takes the swipe feedback off the pills.
  state.neighbourPage.set(-1);
  state.currentPage.set(-1);
  // The inner max keeps the upper bound from falling below the lower one, which `std::clamp` does
  // not allow; the clamp itself cuts off overscroll.
  const double offset = std::max(0.0, std::clamp(s.pixels, s.minExtent, std::max(s.minExtent, s.maxExtent)));
  // Offset 800 with a viewport of 400 and fraction 1 settles on page 2. The divisor is at least 1,
  // so a viewport without extent does not divide by zero.
  const int settled = int(std::lround(offset / std::max(1.0, s.viewport * s.viewportFraction)));
  // Matched by the category's own `index`; when none fits, the selection stays unchanged.
  for (const CategoryItem& c : state.tabs.categories()) {
    if (c.index != settled) continue;
    state.tabs.selectedTab.set(c);
    state.tabs.selectedCategoryId.set(c.categoryId);
    log("ToolsLogic notification ", c.categoryId);
    break;
  }
}

void BotsLogic::tapTab(const QString& categoryId) {
  int position = 0;
  const QList<CategoryItem>& tabs = state.tabs.categories();
  for (int i = 0; i < tabs.size(); ++i)
    if (tabs[i].categoryId == categoryId) {
      position = i;
      break;
    }
  // The controller's own animation curve is the pills' ease.
  if (const std::shared_ptr<TabController>& c = state.tabs.tabController()) c->animateTo(position);
}

void BotsLogic::openBot(const ChatBot& bot) {
  log(kBotsLog, " openBot ", bot.bot_id);
  if (Router* r = installedRouter())
    r->toNamed(QStringLiteral("/chat"), RouteArgs{{QStringLiteral("bot_info"), bot.toJson().toVariantMap()}});
  // Runs with or without a router, so the bot becomes the stored default even when no page could
  // be opened.
  saveDefaultBot(bot.bot_id);
}
