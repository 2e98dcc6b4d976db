#pragma once
// A painting works list as a feature would build it on the works-list base: a page with a
// pull-to-refresh list over a masonry grid of PicCards, the list's controller registered by
// the page, the cards built inside the page's route.

#include <QtCore/QStringList>

#include "app/core/page.h"
#include "app/features/works/pic_card.h"
#include "app/features/works/works_list_base.h"
#include "app/features/works/works_list_view.h"

namespace works_test {

class TestPaintList final : public WorksListLogic<PaintWorksInfo> {
 public:
  TestPaintList()
      : WorksListLogic(QStringLiteral("/draw/works"), QStringLiteral("AiPaintListLogic"),
                       MineWorksTab::paintings) {}
};

class TestPaintListPage final : public Page {
 public:
  explicit TestPaintListPage(const RouteArgs& args = RouteArgs(), int columns = 5,
                             QWidget* parent = nullptr);

  const std::shared_ptr<TestPaintList>& logic() const { return logic_; }
  RefreshList* list() const { return list_; }
  MasonryGrid* grid() const { return grid_; }
  // The built cards, by item.
  QList<PicCard*> cards() const;
  // Works whose card was tapped.
  QStringList tapped;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<TestPaintList> logic_;
  RefreshList* list_ = nullptr;
  MasonryGrid* grid_ = nullptr;
  WorksGridFeed feed_;
};

}  // namespace works_test
