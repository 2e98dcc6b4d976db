#pragma once
// The user's AI video works: the mine page's first works tab (built from "/aiVideoList" in its
// embedded form) and the "/aiVideoList" page. The tip line, then the pull-to-refresh grid of
// video work cards (2 columns, 6 on the wide layout). A card opens "/aiVideoDetail"; a work
// deleted there leaves the grid at once, any other return reloads page 1.

#include <memory>

#include "app/features/works/works_grid_page.h"
#include "app/features/works/works_list_base.h"

class AppLogic;

using AiVideoListState = WorksListState<VideoWorksInfo>;

class AiVideoListLogic : public WorksListLogic<VideoWorksInfo> {
 public:
  AiVideoListLogic();
  ~AiVideoListLogic() override;

 private:
  std::shared_ptr<AppLogic> app_;
};

class AiVideoListPage : public WorksGridPage {
 public:
  explicit AiVideoListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoListPage() override;

  const std::shared_ptr<AiVideoListLogic>& logic() const { return logic_; }
  // Opens the work's page; its return drops the card ("delete") or reloads page 1.
  void openDetail(const VideoWorksInfo& work);

 private:
  void render();

  std::shared_ptr<AiVideoListLogic> logic_;
};

// Gives "/aiVideoList" its page (runs when the library loads; tests call it again).
void installVideoListPage();
