#pragma once
// The example list "/inspireList" {module_info}: the examples of one creation module as
// inspiration cards under the "examples" top bar. A card opens the detail pager; making the
// same there closes the pager with the example's settings, and this list then closes with
// {renew_data: that text} for the creation page that opened it. Back from the pager leaves the
// list open.

#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AppBar;
class AppLogic;
class InspireFeedGrid;
class InspireListLogic;

class InspireListPage : public Page {
 public:
  // Design units.
  static constexpr double kEmptyBoxUnits = 500;
  static constexpr double kEmptyTopUnits = 180;

  explicit InspireListPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~InspireListPage() override;

  const std::shared_ptr<InspireListLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  InspireFeedGrid* feed() const { return feed_; }
  Task<> openDetail(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();

  std::shared_ptr<InspireListLogic> logic_;
  std::shared_ptr<AppLogic> app_;
  AppBar* appBar_ = nullptr;
  InspireFeedGrid* feed_ = nullptr;
};

// Gives "/inspireList" and "/inspireFavorites" their pages. Runs by itself when the
// application library loads; tests call it.
void installInspireListPages();
