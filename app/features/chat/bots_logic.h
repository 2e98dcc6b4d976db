#pragma once
// Controller of the bots list, the chat home's second tab: the categories ("/chat/tabs") as
// tabs, the bots of each ("/chat/list"), the pull-down reload, the pills' swipe feedback and
// opening a bot's chat. A bot that cannot be read is left out (and logged), not the list;
// each answer goes to the category it was asked for.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/chat_home_state.h"

// A scroll report of the categories' page view.
struct PagerScroll {
  enum class Kind { update, end };
  Kind kind = Kind::update;
  bool pageMetrics = true;  // reports of other scrollables are ignored
  double page = 0;          // fractional
  double pixels = 0;        // the scroll offset
  double minExtent = 0;
  double maxExtent = 0;
  double viewport = 1;      // the viewport's extent
  double viewportFraction = 1;
};

// Writes `botId` under "bot_id" of the map stored as DEX_DEFAULT_ITEM, keeping its other
// entries; a stored value that is no map counts as an empty one. Returns `botId`.
QString saveDefaultBot(const QString& botId);

class BotsLogic : public Logic {
 public:
  BotsState state;

  BotsLogic();
  // The categories, then the bots of the selected one.
  void onInit() override;

  Task<bool> fetchTabsData();
  // The bots of `categoryId`: a refusal is toasted, an answer that cannot be read is logged;
  // both give none.
  Task<QList<ChatBot>> fetchListData(QString categoryId);
  // The same, but none when the answer was refused or could not be read.
  Task<std::optional<QList<ChatBot>>> fetchListRead(QString categoryId);
  // The pull-down of a category's list (the selected one when none is named): its bots
  // replaced by the answer, then its header ended, even when another tab shows by then.
  Task<> refreshChatBotCategory(std::optional<QString> categoryId = std::nullopt);
  // `received` false: the answer failed, and the pulled header says so.
  void onRefreshed(const QString& categoryId, QList<ChatBot> bots, bool received = true);

  void onPagerScroll(const PagerScroll& scroll);
  // A tap on a category pill; an id not among the tabs goes to the first.
  void tapTab(const QString& categoryId);
  void openBot(const ChatBot& bot);

  QString selectedCategoryId() const { return state.tabs.selectedCategoryId.get(); }
  QList<ChatBot> botsOf(const QString& categoryId) const { return state.tabs.items.value(categoryId); }

 private:
  Task<> start();
  Task<> reload(QString categoryId);
};
