/*
 * Turns the list of writing tools into parallel tabs and tools, then feeds the tab bar's moves
 * into the selected tab and the pager's page. loadTabs reads sourceList, so the list must be
 * filled before it is called.
 */
#include "app/features/lipsync_dance/avp_switch_logic.h"

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/shell/app_logic.h"

AVPSwitchLogic::AVPSwitchLogic() { AppLogic::ensureRegistered(); }

void AVPSwitchLogic::loadTabs() {
  state.tabs.clear();
  state.tools.clear();
  for (const ModuleInfo& m : state.sourceList) {
    log("AVPSwitch logic item ", json::compactText(m.toJson()));
    if (m.tool_id == QLatin1String("0")) continue;
    // The index is the tool's place among those kept, not in sourceList: tool ids 5, 0, 7 give
    // indexes 0 and 1.
    state.tabs.append(CategoryItem{m.tool_id, m.title, int(state.tools.size())});
    state.tools.append(m);
  }
  // Let go before the controller is replaced, as the listener belongs to the old one.
  tabListener_.release();
  state.tabController = std::make_shared<TabController>(int(state.tabs.size()), 0, kTabAnimationMs);
  if (!state.tabs.isEmpty()) state.selectedTab.set(state.tabs.first());
  state.page.set(0);
  state.tabController->addListener(tabListener_, [this] { onTabChanged(); });
}

void AVPSwitchLogic::onTabChanged() {
  const std::shared_ptr<TabController> tabs = state.tabController;
  if (!tabs) return;
  const int index = tabs->index();
  if (index < 0 || index >= state.tabs.size()) return;
  const CategoryItem tab = state.tabs.at(index);
  log("AVPSwitch logic tab toolId ", tab.categoryId);
  state.selectedTab.set(tab);
  // The pager follows only once the tab's move has finished.
  if (tabs->isAtRest()) {
    state.page.set(index);
    update();
  }
}
