/*
 * Shows the collected items in an InspireFeedGrid and keeps it in step with the controller.
 * Controller updates, theme changes and resizes all end in render(), which syncs the grid with the
 * state. Opening a card leads through the grid's handlers to openDetail(), which waits for the
 * pager to close and then prunes the list.
 */
#include "app/features/inspiration/inspire_favorites_view.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/features/inspiration/inspire_detail_args.h"
#include "app/features/inspiration/inspire_favorites_logic.h"
#include "app/features/inspiration/inspire_feed_grid.h"
#include "app/features/inspiration/inspire_grid.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/widgets/lists/masonry_grid.h"

InspireFavoritesView::InspireFavoritesView(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  app_ = AppLogic::ensureRegistered();
  logic_ = putLogic(std::make_shared<InspireFavoritesLogic>());
  logic_->onUpdate(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    // A theme change alters neither the item count nor the reset counter that render() passes on,
    // so the cards have to be invalidated separately.
    if (feed_) feed_->grid()->invalidateItems();
    render();
  }, QStringLiteral("收藏 eventbus theme"));
  std::weak_ptr<InspireFavoritesLogic> weak = logic_;
  appEventBus().on<MineWorksTabEvent>(subscriptions(), [weak](const MineWorksTabEvent& e) {
    if (e.tab != MineWorksTab::favourites) return;
    if (auto logic = weak.lock()) logic->onRefresh();
  }, QStringLiteral("收藏 eventbus workstab"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  QPointer<InspireFavoritesView> self(this);
  InspireFeedGrid::Handlers handlers = InspireFeedGrid::Handlers::of(weak, [self](int index) {
    if (self) self->openDetail(index);
  });
  feed_ = new InspireFeedGrid(this, &logic_->state, InspireFeedGrid::Options{}, std::move(handlers), this);
  column->addWidget(feed_);
  render();
}

InspireFavoritesView::~InspireFavoritesView() { dispose(); }

void InspireFavoritesView::render() {
  // feed_ stays null until the constructor has built it, while the callbacks registered before
  // that already lead here.
  if (isDisposed() || !feed_) return;
  feed_->sync(app_->state.isWideLayout);
}

Task<> InspireFavoritesView::openDetail(int index) {
  QPointer<InspireFavoritesView> self(this);
  Router* router = installedRouter();
  // Copies the list but shares the records, so a collect mark changed in the pager is what
  // keepCollected() later reads.
  const QList<ExploreItemPtr> items = logic_->state.items;
  if (!router || index < 0 || index >= items.size()) co_return;
  std::weak_ptr<InspireFavoritesLogic> weak = logic_;
  const RouteArgs args = inspireDetailArgs(items, index, weak);
  co_await router->toNamed(QStringLiteral("/inspireDetail"), args);
  // The view may have been destroyed while the pager was open; no member is touched after the
  // wait.
  if (!self) co_return;
  if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->keepCollected();
}

void InspireFavoritesView::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  render();
}

void InspireFavoritesView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}
