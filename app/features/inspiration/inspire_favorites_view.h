#pragma once
// The favourites, the mine page's fifth works tab ("/inspireFavorites", built embedded): the
// collected items as inspiration cards. A card opens the detail pager on the list; coming back
// drops the items uncollected there at once, and the works-tab event the pager posts reloads
// page 1.

#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AppLogic;
class InspireFavoritesLogic;
class InspireFeedGrid;

class InspireFavoritesView : public Page {
 public:
  explicit InspireFavoritesView(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~InspireFavoritesView() override;

  const std::shared_ptr<InspireFavoritesLogic>& logic() const { return logic_; }
  InspireFeedGrid* feed() const { return feed_; }
  Task<> openDetail(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();

  std::shared_ptr<InspireFavoritesLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  InspireFeedGrid* feed_ = nullptr;
};
