/*
 * Shows one of five tab bodies at a time in a stacked layout, following the frame's page
 * controller. showPage() builds the wanted body if there is none, brings it to the front, then
 * drops the previous one unless it is kept alive. Bodies come from a process-wide table of
 * factories that is read at build time, so a factory set later does not change a body already
 * built.
 */
#include "app/shell/nav_page.h"

#include <QtWidgets/QStackedLayout>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_logic.h"
#include "app/shell/nav_logic.h"
#include "app/shell/tab_placeholder_page.h"
#include "app/state/events.h"

namespace {

std::array<TabBodyFactory, NavPage::kTabCount>& factories() {
  static std::array<TabBodyFactory, NavPage::kTabCount> f;
  return f;
}


}  // namespace

void setTabBodyFactory(int index, TabBodyFactory factory) {
  if (index < 0 || index >= NavPage::kTabCount) return;
  factories()[size_t(index)] = std::move(factory);
}

NavPage::NavPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  logic_ = putLogic(std::make_shared<NavLogic>(registry().tryFind<AppLogic>()));
  dex_ = registry().tryFind<DexLogic>();
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  appEventBus().on<ThemeModeEvent>(subscriptions(), [this](const ThemeModeEvent&) { update(); },
                                   QStringLiteral("NavPage theme"));
  // Tab 2 applies only without a DexLogic; otherwise its current index counts, and the page
  // controller's page, if there is one, overrides that.
  int initial = 2;
  if (dex_) {
    initial = dex_->state.currentIndex.get();
    if (auto pages = dex_->state.pageController) {
      initial = pages->page.get();
      // The callback is held by the controller's own page value, so a shared pointer here would
      // make the controller keep itself alive.
      std::weak_ptr<PageController> weak = pages;
      pages->page.observe(this, [this, weak] {
        if (auto p = weak.lock()) showPage(p->page.get());
      });
    }
  }
  showPage(initial);
}

QWidget* NavPage::tabBody(int index) const {
  if (index < 0 || index >= kTabCount) return nullptr;
  return bodies_[size_t(index)].data();
}

void NavPage::showPage(int index) {
  if (isDisposed() || index < 0 || index >= kTabCount || index == shown_) return;
  const int previous = shown_;
  // Set before the build, so that a nested request for the same tab returns at once.
  shown_ = index;
  QWidget* body = bodies_[size_t(index)];
  if (!body) body = buildBody(index);
  if (body) stack_->setCurrentWidget(body);
  // Dropped only after the new body is current, so the stack does not switch to some other body in
  // between.
  if (previous >= 0 && !isKeptAlive(previous)) dropBody(previous);
}

QWidget* NavPage::buildBody(int index) {
  // Taken only when the mine tab is built; the other tabs get 0.
  const int mineSubTab = index == kMineTabIndex && dex_ ? dex_->takeMineIndex() : 0;
  QWidget* body = nullptr;
  {
    // The tab's controllers belong to "/nav", however late the tab is first shown.
    Registry::RouteScope scope(routeId(), routeArgs());
    try {
      const TabBodyFactory& make = factories()[size_t(index)];
      body = make ? make(mineSubTab) : new TabPlaceholderPage(index, mineSubTab);
    } catch (const std::exception& e) {
      log("NavPage build tab ", index, " error ", e.what());
    }
  }
  if (!body) return nullptr;
  bodies_[size_t(index)] = body;
  stack_->addWidget(body);
  return body;
}

void NavPage::dropBody(int index) {
  QPointer<QWidget> body = bodies_[size_t(index)];
  bodies_[size_t(index)] = nullptr;
  if (!body) return;
  stack_->removeWidget(body);
  // Disposed at once but deleted from the event loop, so a body whose own code led to the tab
  // change is not destroyed under it.
  if (auto* page = qobject_cast<Page*>(body.data())) page->dispose();
  body->hide();
  body->deleteLater();
}

// Covers the shown body and the kept ones; the cast gives null for a tab that is not built.
void NavPage::onDispose() {
  for (int i = 0; i < kTabCount; ++i)
    if (auto* page = qobject_cast<Page*>(bodies_[size_t(i)].data())) page->dispose();
}
