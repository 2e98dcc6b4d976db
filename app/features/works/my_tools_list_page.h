#pragma once
// The user's AI-tool works: the mine page's fourth works tab, built from "/aiToolList" in its
// embedded form. The tip line, then the pull-to-refresh grid of tool cards (2 columns, 6 on
// the wide layout). A card opens "/aiToolDetail"; a work deleted there leaves the grid at once.

#include <memory>

#include "app/core/page.h"
#include "app/features/works/works_list_base.h"
#include "app/features/works/works_list_view.h"
#include "app/features/works/works_tip_line.h"

class AppLogic;
class MasonryGrid;
class RefreshList;

using MyToolsListState = WorksListState<ToolWorksInfo>;

class MyToolsListLogic : public WorksListLogic<ToolWorksInfo> {
 public:
  MyToolsListLogic();
  ~MyToolsListLogic() override;
  // Takes every item of the work's works_id out and rebuilds the page.
  void removeItem(const QString& worksId);

 private:
  std::shared_ptr<AppLogic> app_;
};

class MyToolsListPage : public Page {
 public:
  explicit MyToolsListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~MyToolsListPage() override;

  const std::shared_ptr<MyToolsListLogic>& logic() const { return logic_; }
  // Opens the work's page; takes its card out when that page reports it deleted.
  void openDetail(const ToolWorksInfo& work);

  // For tests and screenshots.
  RefreshList* list() const { return list_; }
  MasonryGrid* grid() const { return grid_; }
  works_tips::TipLine* tipLine() const { return tip_; }
  QWidget* emptyView() const { return empty_ ? empty_->widget() : nullptr; }
  int columns() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();

  bool embedded_ = false;
  std::shared_ptr<MyToolsListLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  works_tips::TipLine* tip_ = nullptr;
  RefreshList* list_ = nullptr;
  MasonryGrid* grid_ = nullptr;
  std::unique_ptr<WorksEmptyView> empty_;
  WorksGridFeed feed_;
};

// Gives "/aiToolList" its page (runs when the library loads; tests call it again).
void installMyToolsListPage();
