/*
 * Ties a masonry grid of PicCards to the controller of a works list. The grid asks for heights and
 * cards by index, and both are read from the controller's items. An update of the controller syncs
 * the grid, and a record polled by a card goes back into the items through replaceItem.
 */
#include "tests/works_cards/works_list_page.h"

#include "app/core/units.h"

namespace works_test {

TestPaintListPage::TestPaintListPage(const RouteArgs& args, int columns, QWidget* parent)
    : Page(args, parent) {
  logic_ = putLogic(std::make_shared<TestPaintList>());
  list_ = new RefreshList(this);
  grid_ = new MasonryGrid();
  grid_->setColumns(columns);
  grid_->setSpacing(su(22), su(20));
  grid_->setPadding(QMarginsF(su(30), su(12), su(30), su(60)));
  grid_->setItemHeight([this](int i, double width) {
    return PicCard::cardHeight(logic_->state.items.at(i), width);
  });
  grid_->setItemBuilder(buildInRouteOf(this, [this](int i, QWidget* reused) -> QWidget* {
    const PaintWorksInfo& work = logic_->state.items.at(i);
    // The id is copied, so a tap reports the work the card was given even if the items have moved
    // since.
    auto tap = [this, id = work.works_id] { tapped << id; };
    // The cast needs no check because this builder makes nothing but PicCards. A null reused
    // widget falls through to a new card.
    if (auto* card = static_cast<PicCard*>(reused)) {
      card->showWork(work, grid_->columnWidth(), tap);
      return card;
    }
    return new PicCard(work, grid_->columnWidth(), QStringLiteral("list"), tap,
                       [this](const PaintWorksInfo& polled) { logic_->replaceItem(polled); });
  }));
  list_->setContent(grid_);
  bindRefreshList(list_, logic_);
  logic_->onUpdate(this, [this] {
    feed_.sync(grid_, logic_->state.items.size(), logic_->state.resets);
  });
}

void TestPaintListPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  list_->setGeometry(rect());
}

QList<PicCard*> TestPaintListPage::cards() const {
  QList<PicCard*> out;
  for (int i : grid_->builtIndexes())
    if (auto* card = dynamic_cast<PicCard*>(grid_->itemWidget(i))) out << card;
  return out;
}

}  // namespace works_test
