/*
 * Frames two form tabs under a top bar and a type switch whose header slides away as the shown tab
 * scrolls. The subclass must call buildTabs() once its state exists; until then layout and
 * painting cope with null members. The state's tabIndex drives both the switch and the pager,
 * while the shown tab's scroll bar drives collapsed_, from which layoutPage() places everything.
 */
#include "app/features/generators/pages/sora_tab_container.h"

#include <QtCore/QVariant>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>

#include "app/core/event_bus.h"
#include "app/core/logic.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/generators/pages/sora_form_page.h"
#include "app/state/events.h"
#include "app/state/shell_state.h"
#include "app/state/sora_generator_state.h"
#include "app/state/works_records.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/lists/code_pager.h"

namespace {

constexpr ColorPair kSoraTabsPageColour{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr double kSoraTabsHeaderUnits = 128;
constexpr double kSoraTabsGradientPx = 200;

}  // namespace

SoraTabContainerPage::SoraTabContainerPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { recolour(); });
}

SoraTabContainerPage::~SoraTabContainerPage() = default;

void SoraTabContainerPage::buildTabs(SoraTabsState& state, int startTab, Tabs tabs) {
  state_ = &state;
  startTab_ = startTab;
  gradient_ = tabs.gradient;
  appBar_ = tabs.appBar;
  appBar_->setParent(this);
  tabs_[0] = tabs.first;
  tabs_[1] = tabs.second;
  for (SoraFormPage* tab : tabs_) {
    tab->setParent(this);
    // Hidden until the pager shows it; a child left unhidden would appear together with the page.
    tab->hide();
  }
  pager_ = new CodePager(state.pageController, 2, [this](int i) -> QWidget* { return tabs_[i == 0 ? 0 : 1]; }, this);

  header_ = new QWidget(this);
  header_->setAttribute(Qt::WA_TranslucentBackground);
  tabBar_ = new TypeTabBar(startTab_, [this](int i) { onTabChanged(i); },
                           {TypeTabItem{0, tabs.firstTitle}, TypeTabItem{1, tabs.secondTitle}}, header_);
  // Runs for a change from the switch or from the controller. A switch already at the index is
  // left alone, and the collapse is read again because each tab has its own scroll position.
  state.tabIndex.observe(this, [this] {
    const int i = state_->tabIndex.get();
    if (tabBar_->index() != i) tabBar_->switchTo(i);
    state_->pageController->jumpToPage(i);
    followScroll();
  });
  // Both lists report here, but followScroll() reads only the shown tab's position.
  for (SoraFormPage* tab : tabs_)
    connect(tab->list()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
  Units::observe(this, [this] { layoutPage(); });
  layoutPage();
}

void SoraTabContainerPage::onTabChanged(int index) {
  state_->tabIndex.set(index);
  state_->pageController->jumpToPage(index);
}

void SoraTabContainerPage::followScroll() {
  SoraFormPage* tab = tabs_[state_->tabIndex.get() == 0 ? 0 : 1];
  const int headerH = int(su(kSoraTabsHeaderUnits));
  const int scrolled = tab && tab->list() ? tab->list()->verticalScrollBar()->value() : 0;
  // With a header of 64 pixels, a scroll of 50 collapses 50 and one of 300 collapses 64. Further
  // scrolling then gives the same value and costs no new layout.
  const int c = std::clamp(scrolled, 0, headerH);
  if (c == collapsed_) return;
  collapsed_ = c;
  layoutPage();
}

void SoraTabContainerPage::recolour() {
  // The switch takes its colours from the theme as it paints.
  if (tabBar_) tabBar_->update();
  if (appBar_) appBar_->update();
  update();
}

void SoraTabContainerPage::layoutPage() {
  // A resize can arrive before buildTabs() has made the widgets.
  if (!appBar_ || !pager_) return;
  const int barH = appBar_->sizeHint().height();
  appBar_->setGeometry(0, 0, width(), barH);
  const int side = int(su(15));
  const int headerH = int(su(kSoraTabsHeaderUnits));
  // The header moves up behind the bar and the pager gains the freed height: with a bar of 88, a
  // header of 64 and 50 collapsed, the header sits at 38 and the pager starts at 102.
  header_->setGeometry(0, barH - collapsed_, width(), headerH);
  tabBar_->setGeometry(side, int(su(18)), std::max(0, width() - 2 * side), tabBar_->sizeHint().height());
  const int top = barH + headerH - collapsed_;
  pager_->setGeometry(side, top, std::max(0, width() - 2 * side), std::max(0, height() - top));
  // The order matters: the header goes above the pager, then the bar above the header, so the
  // collapsed part disappears behind the bar.
  header_->raise();
  appBar_->raise();
}

void SoraTabContainerPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutPage();
}

void SoraTabContainerPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(kSoraTabsPageColour));
  if (!gradient_) return;
  const int top = appBar_ ? appBar_->height() : 0;
  QLinearGradient g(0, top, 0, top + kSoraTabsGradientPx);
  QColor accent = pickThemeColor(*gradient_);
  g.setColorAt(0, accent);
  // The end stop is the same accent with zero alpha, so only the opacity changes down the
  // gradient.
  accent.setAlpha(0);
  g.setColorAt(1, accent);
  p.fillRect(QRect(0, top, width(), int(kSoraTabsGradientPx)), g);
}

Task<> openSoraTabExamples(std::shared_ptr<Logic> logic, ModuleInfo module,
                           std::function<Task<>(QVariant, ModuleInfo)> onReturned) {
  Router* r = installedRouter();
  if (!r) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  const QVariant result = co_await r->toNamed(QStringLiteral("/inspireList"), args);
  // The shared pointer keeps the controller alive while the list is open, so it can still be asked
  // here whether it closed.
  if (logic->isClosed() || !result.isValid() || result.isNull()) co_return;
  co_await onReturned(result, module);
}
