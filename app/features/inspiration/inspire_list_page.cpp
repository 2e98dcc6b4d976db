/*
 * Shows the example list as a top bar over a card grid and hands the choice made in the detail
 * pager back to whoever opened the list. The controller owns the items, and the grid reads its
 * state through a pointer. Controller updates, theme changes and resizes all meet in render(),
 * which passes the current layout width class to the grid. A tap runs openDetail(), which waits
 * for the pager and closes this route only when a text comes back. Both list routes are registered
 * by a constant initialised at library load.
 */
#include "app/features/inspiration/inspire_list_page.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/features/inspiration/inspire_detail_args.h"
#include "app/features/inspiration/inspire_favorites_view.h"
#include "app/features/inspiration/inspire_feed_grid.h"
#include "app/features/inspiration/inspire_grid.h"
#include "app/features/inspiration/inspire_list_logic.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/lists/masonry_grid.h"

InspireListPage::InspireListPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  app_ = AppLogic::ensureRegistered();
  // Each pushed list its own controller: a second list over the first keeps its module.
  logic_ = putLogic(std::make_shared<InspireListLogic>(), QString::number(routeId()));
  logic_->onUpdate(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) {
    // Cards already built are dropped on a theme change, because render() alone only syncs the
    // grid's layout.
    if (feed_) feed_->grid()->invalidateItems();
    render();
    update();
  }, QStringLiteral("示例视频 eventbus theme"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  AppBarOptions bar;
  bar.title = tr_("aicreate_appbar_action_demo");
  // Both colours have alpha zero, so the painted backdrop shows behind the bar in either theme.
  bar.background = ColorPair{argb(0x00FFFFFF), argb(0x00121212)};
  appBar_ = buildAppBar(bar);
  column->addWidget(appBar_);

  std::weak_ptr<InspireListLogic> weak = logic_;
  QPointer<InspireListPage> self(this);
  InspireFeedGrid::Handlers handlers = InspireFeedGrid::Handlers::of(weak, [self](int index) {
    if (self) self->openDetail(index);
  });
  InspireFeedGrid::Options options;
  options.emptyTitleKey = "global_empty_demo_title";
  options.emptyTopUnits = kEmptyTopUnits;
  options.emptyBoxUnits = kEmptyBoxUnits;
  feed_ = new InspireFeedGrid(this, &logic_->state, options, std::move(handlers), this);
  column->addWidget(feed_, 1);
  render();
}

InspireListPage::~InspireListPage() { dispose(); }

void InspireListPage::render() {
  // Resizes and controller updates can arrive before the constructor has made the grid or after
  // disposal.
  if (isDisposed() || !feed_) return;
  feed_->sync(app_->state.isWideLayout);
}

Task<> InspireListPage::openDetail(int index) {
  QPointer<InspireListPage> self(this);
  Router* router = installedRouter();
  // The pager gets this snapshot, so the index checked below stays right for the list it receives
  // even if the controller's list changes.
  const QList<ExploreItemPtr> items = logic_->state.items;
  if (!router || index < 0 || index >= items.size()) co_return;
  std::weak_ptr<InspireListLogic> weak = logic_;
  const RouteArgs args = inspireDetailArgs(items, index, weak, true);
  const QVariant result = co_await router->toNamed(QStringLiteral("/inspireDetail"), args);
  log("返回: ", result);
  // Only a text is a choice (the empty text too); nothing means the user went back.
  if (!self || result.metaType() != QMetaType::fromType<QString>()) co_return;
  log("返回2: ", result);
  router = installedRouter();
  // The wait may have outlasted this route, so the router is fetched again and asked whether the
  // route still exists before it is removed with a result.
  if (router && router->hasRoute(routeId()))
    router->removeRoute(routeId(), QVariantMap{{QStringLiteral("renew_data"), result.toString()}});
}

void InspireListPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  render();
}

void InspireListPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintInspireBackdrop(p, rect());
}

void installInspireListPages() {
  setRoutePage(QStringLiteral("/inspireList"), [](const RouteArgs& args) -> Page* { return new InspireListPage(args); });
  setRoutePage(QStringLiteral("/inspireFavorites"),
               [](const RouteArgs& args) -> Page* { return new InspireFavoritesView(args); });
}

namespace {

// The shell cannot name these pages, so they take their routes when the library loads.
const bool kInspireListPagesInstalled = [] {
  installInspireListPages();
  return true;
}();

}  // namespace
