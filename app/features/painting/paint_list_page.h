#pragma once
// The painting list ("/paintList", and the mine page's paintings tab in its embedded form):
// the tip line, then the pull-to-refresh grid of painting cards (2 columns, 6 on the wide
// layout). A card opens "/paintDetail"; a work deleted there leaves the grid at once.

#include <memory>

#include "app/features/works/works_grid_page.h"
#include "app/state/works_records.h"

class AiPaintListLogic;

class AiPaintListPage : public WorksGridPage {
 public:
  explicit AiPaintListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiPaintListPage() override;

  const std::shared_ptr<AiPaintListLogic>& logic() const { return logic_; }
  // Opens the work's detail page; removes its card when that page reports it deleted.
  void openDetail(const PaintWorksInfo& work);

 private:
  void render();

  std::shared_ptr<AiPaintListLogic> logic_;
};

// Gives "/paintList" its page (runs when the library loads; tests call it again).
void installPaintListPage();
