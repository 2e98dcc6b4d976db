/*
 * Lays out a works page as a tip line above a refreshable grid, with an empty view over the list.
 * A derived page calls buildGrid() once, then passes its controller's state through syncGrid()
 * whenever that changes. Size changes come back through the stored render callback.
 */
#include "app/features/works/works_grid_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"

WorksGridPage::WorksGridPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  embedded_ = routeArgs().value(QStringLiteral("embedded")).toBool();
  app_ = AppLogic::ensureRegistered();
}

WorksGridPage::~WorksGridPage() = default;

int WorksGridPage::columns() const { return app_->state.isWideLayout ? 6 : 2; }

void WorksGridPage::buildGrid(const std::function<void(RefreshList*)>& bind,
                              std::function<double(int, double)> itemHeight,
                              std::function<QWidget*(int, QWidget*)> buildItem, std::function<void()> render,
                              double bottomUnits) {
  render_ = std::move(render);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tip_ = new works_tips::TipLine(this);
  column->addWidget(tip_);

  list_ = new RefreshList(this);
  bind(list_);
  grid_ = new MasonryGrid();
  auto applyScale = [this, bottomUnits] {
    grid_->setSpacing(su(22), su(24));
    grid_->setPadding(QMarginsF(su(30), su(24), su(30), su(bottomUnits)));
  };
  // su() depends on the current scale, so spacing and padding have to be set again when it
  // changes.
  Units::follow(grid_, applyScale);
  grid_->setItemHeight(std::move(itemHeight));
  grid_->setItemBuilder(buildInRouteOf(this, std::move(buildItem)));
  list_->setContent(grid_);
  column->addWidget(list_, 1);
  empty_ = std::make_unique<WorksEmptyView>(list_);
}

void WorksGridPage::syncGrid(const ListTips& tips, qsizetype count, quint64 resets, bool firstLoad) {
  // A render that comes before buildGrid() has no widgets to fill.
  if (!grid_) return;
  tip_->setTips(tips);
  // The column count is set before the feed syncs, so items are laid out for the current layout.
  grid_->setColumns(columns());
  feed_.sync(grid_, count, resets);
  empty_->sync(count == 0, firstLoad);
}

void WorksGridPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // Qt can send a resize before buildGrid() has stored the callback.
  if (render_) render_();
}

void WorksGridPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}
