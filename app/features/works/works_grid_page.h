#pragma once
// The page of a user's works list: the tip line, then the pull-to-refresh grid of work cards
// (2 columns, 6 on the wide layout) with the empty view. A list page builds its controller,
// then hands the grid its card heights and builder.

#include <functional>
#include <memory>

#include "app/core/page.h"
#include "app/features/works/works_list_view.h"
#include "app/features/works/works_tip_line.h"

class AppLogic;
class MasonryGrid;
class RefreshList;

class WorksGridPage : public Page {
 public:
  ~WorksGridPage() override;

  // The mine page builds the list in its embedded form.
  bool isEmbedded() const { return embedded_; }

  // For tests and screenshots.
  RefreshList* list() const { return list_; }
  MasonryGrid* grid() const { return grid_; }
  works_tips::TipLine* tipLine() const { return tip_; }
  QWidget* emptyView() const { return empty_ ? empty_->widget() : nullptr; }
  int columns() const;

 protected:
  WorksGridPage(const RouteArgs& args, QWidget* parent);

  // `bind` ties the list's pull gestures to the controller; `render` runs on every size change.
  // `bottomUnits` is the grid's padding under the last row.
  void buildGrid(const std::function<void(RefreshList*)>& bind, std::function<double(int, double)> itemHeight,
                 std::function<QWidget*(int, QWidget*)> buildItem, std::function<void()> render,
                 double bottomUnits = kInsetBottomUnits);

  // 48 units, and the 10 that stand in for the bottom inset the desktop does not report.
  static constexpr double kInsetBottomUnits = 48 + 10;
  void syncGrid(const ListTips& tips, qsizetype count, quint64 resets, bool firstLoad);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool embedded_ = false;
  std::shared_ptr<AppLogic> app_;
  works_tips::TipLine* tip_ = nullptr;
  RefreshList* list_ = nullptr;
  MasonryGrid* grid_ = nullptr;
  std::unique_ptr<WorksEmptyView> empty_;
  WorksGridFeed feed_;
  std::function<void()> render_;
};
