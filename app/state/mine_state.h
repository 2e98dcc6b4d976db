#pragma once
// State of the mine tab: its five works sub-tabs and the two controllers that keep the
// sub-tab bar and the page of lists in step.

#include <QtCore/QList>
#include <memory>

#include "app/core/category_tabs.h"
#include "app/core/translations.h"
#include "app/state/shell_state.h"

// The works sub-tabs in their order; `index` and `category_id` match the MineWorksTab value.
inline QList<CategoryItem> mineWorksTabs() {
  static const char* const kTitleKeys[] = {"mine_tabbar_video", "mine_tabbar_paint",
                                           "mine_tabbar_music", "mine_tabbar_aitool",
                                           "mine_tabbar_favorite"};
  QList<CategoryItem> tabs;
  for (int i = 0; i < 5; ++i) {
    CategoryItem item;
    item.index = i;
    item.categoryId = QString::number(i);
    item.name = tr_(QString::fromLatin1(kTitleKeys[i]));
    tabs << item;
  }
  return tabs;
}

struct MineState {
  // Both made by MineLogic::setUpTabs.
  std::shared_ptr<TabController> tabController;
  std::shared_ptr<PageController> pageController;
  QList<CategoryItem> tabs = mineWorksTabs();
};
