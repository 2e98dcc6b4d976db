#pragma once
// The user's AI-tool works: the mine page's fourth works tab, built from "/aiToolList" in its
// embedded form. The tip line, then the pull-to-refresh grid of tool cards (2 columns, 6 on
// the wide layout). A card opens "/aiToolDetail"; a work deleted there leaves the grid at once.

#include <memory>

#include "app/features/works/works_grid_page.h"
#include "app/features/works/works_list_base.h"

class AppLogic;

using MyToolsListState = WorksListState<ToolWorksInfo>;

class MyToolsListLogic : public WorksListLogic<ToolWorksInfo> {
 public:
  MyToolsListLogic();
  ~MyToolsListLogic() override;

 private:
  std::shared_ptr<AppLogic> app_;
};

class MyToolsListPage : public WorksGridPage {
 public:
  explicit MyToolsListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~MyToolsListPage() override;

  const std::shared_ptr<MyToolsListLogic>& logic() const { return logic_; }
  // Opens the work's page; takes its card out when that page reports it deleted.
  void openDetail(const ToolWorksInfo& work);

 private:
  void render();

  std::shared_ptr<MyToolsListLogic> logic_;
};

// Gives "/aiToolList" its page (runs when the library loads; tests call it again).
void installMyToolsListPage();
