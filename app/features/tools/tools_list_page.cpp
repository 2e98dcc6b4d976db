/*
 * Shows the tools by category and shrinks the search entry as the visible grid scrolls. The
 * controller can outlive this page, so the constructor draws whatever it already holds and then
 * follows its updates. render() brings everything in step: syncTabs() replaces the tab set if it
 * changed, the category views built so far take over columns and tools, and collapseHeader() sets
 * the entry's height. buildCategory() makes the page of one tab and adds it to views_, where
 * listOf(), gridOf() and cardAt() look it up by category id.
 */
#include "app/features/tools/tools_list_page.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/category_tabs.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/tools/tool_card.h"
#include "app/features/tools/tools_list_logic.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"
#include "app/shell/app_logic.h"
#include "app/shell/nav_page.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/tab_page_view.h"

namespace {

// The place of this body among the frame's tabs; it has to agree with the frame's own order.
constexpr int kToolsTabIndex = 3;
// Design units of the search entry.
constexpr double kEntryHeight = 72;
constexpr double kEntrySide = 40;
constexpr double kEntryIcon = 36;
constexpr double kEntryPadding = 28;
constexpr double kEntryHint = 28;
constexpr double kActionSize = 28;
constexpr ColorPair kEntryFill{argb(0xFFF3F5F9), argb(0xFF1F1F1F)};
constexpr ColorPair kHintColor{argb(0xFFAAAAAA), argb(0xFF777777)};
constexpr ColorPair kActionColor{argb(0xFF555555), argb(0xFFCCCCCC)};

// Does nothing without a router or when the route already shows, so a second press does not stack
// the same page twice.
void openRoute(const QString& name) {
  Router* router = installedRouter();
  if (!router || router->currentRouteName() == name) return;
  router->toNamed(name);
}

// The search entry: a rounded box with the hint and the search picture at its right end; a
// press anywhere on it opens the tool search. It loses height from the top as the grid
// scrolls up, keeping the box at its bottom.
class ToolSearchEntry : public QAbstractButton {
 public:
  ToolSearchEntry() {
    setCursor(Qt::PointingHandCursor);
    // The hint is only painted, not set as the button's text, so assistive tools need the name
    // given here.
    setAccessibleName(tr_("tools_search_placeholder"));
    connect(this, &QAbstractButton::clicked, this, [] { openRoute(QStringLiteral("/toolSearch")); });
  }
  // The box is centred while there is room and then sticks to the bottom edge. At one pixel per
  // unit, the full height of 110 puts its top at 19; at 80 the top is 8, and at 50 it is -22, so
  // the upper part is cut off.
  QRectF box() const {
    const double h = su(kEntryHeight);
    const double top = std::min((su(ToolsListPage::kHeaderHeight) - h) / 2, height() - h);
    return QRectF(su(kEntrySide), top, std::max(0.0, width() - 2 * su(kEntrySide)), h);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = box();
    // Once the header has shrunk to nothing, the box ends at 0 and there is nothing to paint.
    if (b.bottom() <= 0) return;
    p.setClipRect(rect());
    QPainterPath path;
    path.addRoundedRect(b, b.height() / 2, b.height() / 2);
    p.fillPath(path, pickThemeColor(kEntryFill));
    const double icon = su(kEntryIcon);
    // At a small scale the side could round to 0; at least one pixel is asked for.
    const int side = std::max(1, int(std::lround(icon)));
    const double iconLeft = b.right() - su(kEntryPadding) - icon;
    p.drawPixmap(QPointF(iconLeft, b.center().y() - icon / 2),
                 builtinPicture(QStringLiteral("search"), QSize(side, side), pickThemeColor(kHintColor)));
    const QFont font = pixelFont(sp(kEntryHint));
    p.setFont(font);
    p.setPen(pickThemeColor(kHintColor));
    const double left = b.left() + su(kEntryPadding);
    // The hint ends 12 units before the picture. In a very narrow window the room would turn
    // negative, so it stops at 0.
    const double room = std::max(0.0, iconLeft - su(12) - left);
    p.drawText(QRectF(left, b.top(), room, b.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(tr_("tools_search_placeholder"), Qt::ElideRight, room));
  }
};

}  // namespace

// ---- one category: its pull-to-refresh list over the card grid

class ToolsListPage::CategoryView : public QWidget {
 public:
  explicit CategoryView(QString id) : categoryId(std::move(id)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list = new RefreshList(this);
    // The tools of a category come in one answer without pages, so there is nothing more to load.
    list->setLoadMoreEnabled(false);
    grid = new MasonryGrid();
    list->setContent(grid);
    layout->addWidget(list);
  }

  // The grid follows the category's list.
  void sync(const QList<ToolInfo>& tools) {
    // An unchanged list leaves the grid alone. The copy in shown serves only this comparison: the
    // cards read their tool from the logic by index, so the grid is told just the count.
    if (tools == shown) return;
    shown = tools;
    grid->setItemCount(int(tools.size()));
  }

  QString categoryId;
  RefreshList* list = nullptr;
  MasonryGrid* grid = nullptr;
  QList<ToolInfo> shown;
};

// ---- ToolsListPage

ToolsListPage::ToolsListPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  app_ = AppLogic::ensureRegistered();
  // Not putLogic: the controller belongs to "/nav" and outlives this body, which the frame
  // disposes whenever another tab shows.
  logic_ = registry().put<ToolsListLogic>(std::make_shared<ToolsListLogic>());
  logic_->onUpdate(this, [this] { render(); });
  buildUi();
  // The controller may already hold tabs and tools from an earlier body, and no new update would
  // announce those.
  render();
}

ToolsListPage::~ToolsListPage() { dispose(); }

void ToolsListPage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* history = new FlatTextButton(tr_("tools_appbar_action"), kActionColor, sp(kActionSize), QFont::Normal);
  connect(history, &QAbstractButton::clicked, this, [] { openRoute(QStringLiteral("/toolHistory")); });
  AppBarOptions bar;
  bar.title = tr_("tools_appbar_title");
  bar.hideBack = true;
  bar.elevation = 0.5;
  // The text action keeps clear of the window's edge.
  auto* action = new QWidget();
  auto* actionRow = new QHBoxLayout(action);
  actionRow->setContentsMargins(0, 0, suRounded(kEntrySide), 0);
  actionRow->addWidget(history);
  bar.actions = {action};
  appBar_ = buildAppBar(bar);
  column->addWidget(appBar_);
  header_ = new ToolSearchEntry();
  header_->setFixedHeight(suRounded(kHeaderHeight));
  // The entry has a fixed height and the tab view below takes the rest. Height taken from the
  // entry therefore goes to the tabs, which move up until they meet the app bar.
  column->addWidget(header_);
  tabs_ = new TabPageView(this);
  TabBarStyle style;
  style.height = kTabBarHeight;
  style.fontSize = 30;
  style.selectedFontSize = 30;
  style.weight = QFont::Normal;
  style.selectedWeight = QFont::Bold;
  style.indicatorWidth = 40;
  style.indicatorHeight = 8;
  style.indicatorBottom = 12;
  style.tabPadding = 30;
  tabs_->tabBar()->setStyle(style);
  tabs_->setKeepAlive(true);
  tabs_->setPageBuilder([this](int index) { return buildCategory(index); });
  column->addWidget(tabs_, 1);
}

void ToolsListPage::render() {
  // Guards against an update or a resize that arrives after dispose().
  if (isDisposed()) return;
  // Comes first, because a new tab set empties views_; the loop below must not reach views of the
  // old set.
  syncTabs();
  for (CategoryView* view : views_.all()) {
    view->grid->setColumns(columnsFor(app_->state.isWideLayout));
    view->sync(logic_->toolsOf(view->categoryId));
  }
  collapseHeader();
  update();
}

void ToolsListPage::syncTabs() {
  const auto& tabs = logic_->state.tabs;
  QStringList titles;
  for (const CategoryItem& c : tabs.categories()) titles << c.name;
  // An update that brings only tools ends here, so the built pages and their scroll positions
  // stay. The controller is compared too, because a new set of categories may carry the same
  // names. Without categories and with a null controller, both sides equal their initial values,
  // so the calls on the controller below are not reached.
  if (titles == shownTitles_ && tabs.tabController().get() == shownController_) return;
  shownTitles_ = titles;
  shownController_ = tabs.tabController().get();
  // Cleared before setTabs(), because buildCategory() adds to views_ and a later clear would drop
  // views just built.
  views_.clear();
  tabs_->setTabs(titles, tabs.tabController());
  // The header follows whichever category shows.
  tabs.tabController()->addListener(this, [this] { collapseHeader(); });
}

// Takes the scroll offset of the selected category's list off the full height. At one pixel per
// unit, an offset of 30 leaves 80 of 110, and 110 or more leaves 0. A negative offset counts as 0,
// so the entry never grows beyond its full height; a category whose page is not built yet shows it
// in full.
void ToolsListPage::collapseHeader() {
  RefreshList* list = listOf(logic_->selectedCategoryId());
  const double offset = list ? std::max(0.0, list->scrollOffset()) : 0.0;
  const int h = std::max(0, int(std::lround(su(kHeaderHeight) - offset)));
  // Setting the height starts a new layout, so it is skipped when nothing changes. The minimum is
  // checked too, since the height can match without having been fixed at that value.
  if (header_->height() != h || header_->minimumHeight() != h) header_->setFixedHeight(h);
  header_->update();
}

// Called by the tab view for the page of a tab; an index outside the present categories gives
// null.
QWidget* ToolsListPage::buildCategory(int index) {
  const auto& categories = logic_->state.tabs.categories();
  if (index < 0 || index >= categories.size()) return nullptr;
  const QString c = categories.at(index).categoryId;
  auto* view = new CategoryView(c);
  view->grid->setColumns(columnsFor(app_->state.isWideLayout));
  view->grid->setSpacing(su(kColumnGap), su(kRowGap));
  view->grid->setPadding(QMarginsF(su(kSideInset), su(kTopInset), su(kSideInset), su(kBottomInset)));
  view->grid->setItemHeight([](int, double) { return su(ToolCard::kSlotHeight); });
  std::weak_ptr<ToolsListLogic> weak = logic_;
  // The tool is looked up when a card is built, so the card takes the newest list. An index past
  // its end, or a controller that is gone, gives an empty ToolInfo instead of a failure.
  view->grid->setItemBuilder([weak, c](int i, QWidget* reused) -> QWidget* {
    auto logic = weak.lock();
    const ToolInfo tool = logic ? logic->toolsOf(c).value(i) : ToolInfo();
    return buildToolCard(tool, reused, [tool] { openToolEntry(tool); });
  });
  // This is the object the logic's makeRefresher stored for the category. refreshCategory() calls
  // finishRefresh() on it, which is how the answer ends the pull-down of this list.
  if (auto refresher = logic_->state.refreshers.value(c)) view->list->setController(refresher);
  // The logic asks for the selected category, not for c, so this relies on the pulled list being
  // the one on show.
  view->list->onRefresh([weak]() -> Task<> {
    if (auto logic = weak.lock()) return logic->onRefresh();
    return Task<>();
  });
  view->list->onScrolled(view, [this] { collapseHeader(); });
  // Tools may have arrived before this page was built; render() reaches only the views already in
  // views_.
  view->sync(logic_->toolsOf(c));
  views_.add(view);
  return view;
}

RefreshList* ToolsListPage::listOf(const QString& categoryId) const {
  CategoryView* v = views_.of(categoryId);
  return v ? v->list : nullptr;
}

MasonryGrid* ToolsListPage::gridOf(const QString& categoryId) const {
  CategoryView* v = views_.of(categoryId);
  return v ? v->grid : nullptr;
}

ToolCard* ToolsListPage::cardAt(int index) const {
  MasonryGrid* grid = gridOf(logic_->selectedCategoryId());
  // The cast of a null widget is null as well, so a missing grid and a card that is not built give
  // the same result.
  return grid ? dynamic_cast<ToolCard*>(grid->itemWidget(index)) : nullptr;
}

void ToolsListPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  render();
}

void ToolsListPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The colour is picked at each paint, so a change of theme needs only a repaint.
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installToolsListPage() {
  // Each call makes a new page, while the controller in the registry carries the loaded tools from
  // one body to the next.
  setTabBodyFactory(kToolsTabIndex, [](int) -> QWidget* { return new ToolsListPage(); });
}

namespace {

// The shell cannot name the tools list, so it takes its tab when the library loads.
const bool kToolsListInstalled = [] {
  installToolsListPage();
  return true;
}();

}  // namespace
