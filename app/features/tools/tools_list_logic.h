#pragma once
// Controller of the tools tab: the categories ("/toolCollection/tabs") as tabs and the
// writing tools of each ("/toolCollection/list"). A category is loaded on its first display,
// on a pull-down and when the tools tab is chosen again while it shows; a filled one is not
// asked again when its tab is chosen. Each answer goes to the category it was asked for, so
// overlapping requests of two tabs never swap their tools. It belongs to "/nav": the tab page
// that is rebuilt when the tab comes back finds it registered.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/tools_state.h"

struct TabChangeEvent;

class ToolsListLogic : public Logic {
 public:
  ToolsListState state;

  ToolsListLogic();
  void onInit() override;

  Task<bool> fetchTabs();
  // The tools of `categoryId`; never fails (an answer that cannot be read gives none, a
  // record that cannot be read is left out).
  Task<QList<ToolInfo>> fetchList(QString categoryId);
  // The same, but none when the answer was refused or could not be read.
  Task<std::optional<QList<ToolInfo>>> fetchListRead(QString categoryId);
  // Pull-down of the selected category.
  Task<> onRefresh();
  void onTabChange(const TabChangeEvent& event);

  QString selectedCategoryId() const { return state.tabs.selectedCategoryId.get(); }
  QList<ToolInfo> toolsOf(const QString& categoryId) const { return state.tabs.items.value(categoryId); }

 private:
  Task<> start();
  Task<> refreshCategory(QString categoryId);
};
