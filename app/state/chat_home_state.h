#pragma once
// State of the chat home (the frame's chat tab: the main chat and the bots list, its quick
// strip) and of the bots list.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/category_tabs.h"
#include "app/core/obs.h"
#include "app/state/chat_bot.h"
#include "app/state/shell_state.h"
#include "app/state/works_records.h"

class RefreshController;

// One inner tab of the chat home.
struct ChatHomeTab {
  int index = 0;
  QString title;  // translated when the state is made
  QString key;
};

struct AiLiaotianState {
  AiLiaotianState();

  std::optional<ModuleInfo> moduleInfo;  // the module the chat home was last opened for
  std::shared_ptr<TabController> tabController;    // made by setupTabs
  std::shared_ptr<PageController> pageController;  // made by setupTabs
  QList<ChatHomeTab> tabs;  // (0, chat, "chat"), (1, bots, "zhuli")
  ChatBot mainBot;          // bot_id "1", titled like the chat tab
  Obs<bool> firstTabShown{true};
  // The quick strip over the main chat's input: module records of kinds the app opens.
  Obs<QList<ModuleInfo>> quickButtons;
};

struct BotsState {
  explicit BotsState(CategoryTabsHooks hooks) : tabs(std::move(hooks)) {}

  // The categories as tabs, the selected one and each category's bots.
  CategoryTabs<ChatBot> tabs;
  QHash<QString, std::shared_ptr<RefreshController>> refreshers;
  // The swipe feedback of the pills: the page the swipe stands on, the one it moves towards
  // and how far (0..255); -1 when no swipe runs.
  Obs<int> currentPage{0};
  Obs<int> neighbourPage{0};
  Obs<int> fade{0};
};
