/*
 * Stands in for a navigation tab with a title and, on the mine tab, a line with the sub-tab
 * position. Tab change events from the application bus reach the logic, which changes its state
 * and calls update(); the page answers by running render(), which writes the whole state into the
 * two labels. Only the create and mine tabs listen to the bus. The mine tab alone has tab and page
 * controllers, so code using them has to stay behind the same tab check.
 */
#include "app/shell/tab_placeholder_page.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <exception>

#include "app/core/category_tabs.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/nav_page.h"
#include "app/state/events.h"

namespace {

const char* const kPrefixCreate = "创作 eventbus changetab";
const char* const kPrefixMine = "我的页面 eventbus changetab";


// The account refresh of the application controller, not waited for.
template <typename App>
void refreshAccountProfile(App& app) {
  // The check works only because this is a template: the branch not taken is not compiled for an
  // App without fetchAccountProfile(). In a plain function the call would have to compile either
  // way.
  if constexpr (requires { app.fetchAccountProfile(); })
    app.fetchAccountProfile();
  else
    log("我的页面 fetchAccountProfile unavailable");
}

// A listener's failure is logged with its prefix and the event's tab, and goes no further.
template <typename F>
void guarded(const char* prefix, TabType tab, F&& fn) {
  // Stops exceptions here so that they do not travel back into the event bus that called the
  // listener.
  try {
    fn();
  } catch (const std::exception& e) {
    log(prefix, " error ", tabTypeName(tab), " ", e.what());
  } catch (...) {
    log(prefix, " error ", tabTypeName(tab), " unknown");
  }
}

}  // namespace

TabPlaceholderLogic::TabPlaceholderLogic(int tabIndex, int initialSubTab,
                                         std::shared_ptr<AppLogic> app)
    : app_(std::move(app)) {
  state.tabIndex = tabIndex;
  const QList<NavItem> items = defaultNavItems();
  // An index outside the navigation items leaves the title as it was.
  if (tabIndex >= 0 && tabIndex < items.size()) state.title = items[tabIndex].title;
  if (tabIndex == kMineTabIndex) {
    // An initial sub-tab out of range falls back to 0. Both controllers start from the same
    // checked value, so the tab bar and the pages agree from the beginning.
    const int initial = (initialSubTab >= 0 && initialSubTab < kMineWorksTabs) ? initialSubTab : 0;
    state.tabController = std::make_shared<TabController>(kMineWorksTabs, initial);
    state.pageController = std::make_shared<PageController>(initial);
  }
}

QString TabPlaceholderLogic::tagFor(int tabIndex) {
  return QStringLiteral("tab_placeholder_%1").arg(tabIndex);
}

void TabPlaceholderLogic::onInit() {
  // The listeners capture this, so they are tied to lifetime() and not left on the bus without an
  // owner.
  auto& bus = appEventBus();
  switch (state.tabIndex) {
    case kCreateTabIndex:
      bus.on<TabChangeEvent>(lifetime(), [this](const TabChangeEvent& e) { createHomeOnTabChange(e); });
      break;
    case kMineTabIndex:
      bus.on<TabChangeEvent>(lifetime(), [this](const TabChangeEvent& e) { mineOnTabChange(e); });
      break;
    default:
      break;
  }
  Logic::onInit();
}

void TabPlaceholderLogic::createHomeOnTabChange(const TabChangeEvent& e) {
  guarded(kPrefixCreate, e.tabType, [&] {
    log(kPrefixCreate, " ", tabTypeName(e.tabType));
    // Leaves the lambda only. The event has already been logged, so changes to other tabs show up
    // in the log without causing a refresh.
    if (e.tabType != TabType::create) return;
    requestRefresh();
  });
}

void TabPlaceholderLogic::requestRefresh() { onRefresh(); }

void TabPlaceholderLogic::onRefresh() {
  // The create home's entries arrive with its feature; the refresh ends at once.
  ++state.refreshes;
  update();
}

void TabPlaceholderLogic::mineOnTabChange(const TabChangeEvent& e) {
  guarded(kPrefixMine, e.tabType, [&] {
    log(kPrefixMine, " ", tabTypeName(e.tabType), ", data: ", json::compactText(e.data));
    if (e.tabType != TabType::mine) return;
    ++state.profileRefreshes;
    // The count above rises even without an application controller; only the account refresh is
    // skipped.
    if (app_) refreshAccountProfile(*app_);
    if (e.data) {
      const QVariant index = e.data->value(QStringLiteral("index"));
      // Only whole-number types are taken. A missing "index" gives an invalid variant and a text
      // "1" has another type, so both leave the sub-tab unchanged.
      const bool whole = index.typeId() == QMetaType::Int || index.typeId() == QMetaType::LongLong;
      // The range is tested on the 64-bit value before toInt() narrows it, so a huge number cannot
      // be cut down to a valid index.
      if (whole && index.toLongLong() >= 0 && index.toLongLong() < kMineWorksTabs) {
        // The two controllers are moved together; changing one alone would leave the tab bar and
        // the shown page on different sub-tabs.
        state.tabController->setIndex(index.toInt());
        state.pageController->jumpToPage(index.toInt());
      }
    }
    update();
  });
}

// ---- Page

TabPlaceholderPage::TabPlaceholderPage(int tabIndex, int initialSubTab, QWidget* parent)
    : Page(RouteArgs(), parent) {
  // The tag holds the tab index, such as "tab_placeholder_2", which keeps the logics of several
  // placeholder tabs apart although they share one type.
  logic_ = putLogic(std::make_shared<TabPlaceholderLogic>(tabIndex, initialSubTab,
                                                           registry().tryFind<AppLogic>()),
                    TabPlaceholderLogic::tagFor(tabIndex));
  auto* column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  detail_ = new QLabel(this);
  detail_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  column->addWidget(detail_);
  logic_->onUpdate(this, [this] { render(); });
  Units::observe(this, [this] { render(); });
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { render(); },
                                   QStringLiteral("TabPlaceholderPage theme"));
  // The first fill of the labels; the subscriptions above call render() only on later changes.
  render();
}

void TabPlaceholderPage::render() {
  const TabPlaceholderState& s = logic_->state;
  QFont font = title_->font();
  font.setPixelSize(std::max(1, int(sp(40))));
  title_->setFont(font);
  const QString colour = pickThemeColor(colorBodyText).name();
  title_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
  detail_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
  title_->setText(s.title);
  QString detail;
  if (s.tabIndex == kMineTabIndex)
    detail = QString::number(s.tabController->index() + 1) + QLatin1Char('/') +
             QString::number(s.tabController->length());
  detail_->setText(detail);
  // An empty detail label is hidden so that it takes no room in the column and the title is
  // centred alone.
  detail_->setVisible(!detail.isEmpty());
}
