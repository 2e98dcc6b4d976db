#pragma once
// The painting list ("/paintList", and the mine page's paintings tab in its embedded form):
// the tip line, then the pull-to-refresh grid of painting cards (2 columns, 6 on the wide
// layout). A card opens "/paintDetail"; a work deleted there leaves the grid at once.

#include <memory>

#include "app/core/page.h"
#include "app/features/works/works_list_view.h"
#include "app/features/works/works_tip_line.h"
#include "app/state/works_records.h"

class AiPaintListLogic;
class AppLogic;
class MasonryGrid;
class RefreshList;


class AiPaintListPage : public Page {
 public:
  explicit AiPaintListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiPaintListPage() override;

  const std::shared_ptr<AiPaintListLogic>& logic() const { return logic_; }
  bool isEmbedded() const { return embedded_; }

  // Opens the work's detail page; removes its card when that page reports it deleted.
  void openDetail(const PaintWorksInfo& work);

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
  class Body;
  void buildUi();
  void render();

  bool embedded_ = false;
  std::shared_ptr<AiPaintListLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  works_tips::TipLine* tip_ = nullptr;
  RefreshList* list_ = nullptr;
  Body* body_ = nullptr;
  MasonryGrid* grid_ = nullptr;
  std::unique_ptr<WorksEmptyView> empty_;
  WorksGridFeed feed_;
};

// Gives "/paintList" its page (runs when the library loads; tests call it again).
void installPaintListPage();
