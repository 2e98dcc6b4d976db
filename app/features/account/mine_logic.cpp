/*
 * Drives the mine tab's sub-tabs through two controllers, one for the tab bar and one for the page
 * below it. setUpTabs must run first, as it creates both; until then a tab event still refreshes
 * the account but moves nothing. Afterwards a tap reaches the page through the tab listener, while
 * a frame event moves both controllers itself.
 */
#include "app/features/account/mine_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"

namespace {

const char* const kPrefix = "我的页面 eventbus changetab";

// A sub-tab index as the frame sends it: a whole number, not a text or a fraction.
std::optional<int> wholeIndex(const QVariant& v) {
  const int type = v.typeId();
  if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
      type != QMetaType::ULongLong)
    return std::nullopt;
  const qlonglong n = v.toLongLong();
  // Checked before narrowing, so 4294967296 is refused instead of becoming 0.
  if (n < 0 || n >= MineLogic::kTabCount) return std::nullopt;
  return int(n);
}

}  // namespace

int mineInitialPage(int fromFrame, const RouteArgs& args) {
  const QVariant v = args.value(QStringLiteral("initial_page"));
  const int type = v.typeId();
  // No range check here: setUpTabs turns an index such as 7 or -1 into 0.
  if (type == QMetaType::Int || type == QMetaType::LongLong) return int(v.toLongLong());
  return fromFrame;
}

MineLogic::MineLogic(std::shared_ptr<AppLogic> app) : app_(std::move(app)) {}

void MineLogic::setUpTabs(int initialIndex) {
  log("我的 initialPage: ", initialIndex);
  const int initial = initialIndex >= 0 && initialIndex < kTabCount ? initialIndex : 0;
  state.tabController = std::make_shared<TabController>(kTabCount, initial, TabController::kAnimationMs);
  state.pageController = std::make_shared<PageController>(initial);
  state.pageController->keepPage = true;
  tabListener_.release();
  // Weak, since the controller holds this listener and a strong pointer would keep it alive
  // through itself.
  std::weak_ptr<TabController> weakTabs = state.tabController;
  state.tabController->addListener(tabListener_, [this, weakTabs] {
    auto tabs = weakTabs.lock();
    // Notifications during the animation are skipped, so the page jumps once the bar has settled.
    if (!tabs || !tabs->isAtRest()) return;
    state.pageController->jumpToPage(tabs->index());
    update();
  });
}

void MineLogic::onTabChange(const TabChangeEvent& e) {
  try {
    log(kPrefix, " ", tabTypeName(e.tabType), ", data: ", json::compactText(e.data));
    if (e.tabType != TabType::mine) return;
    ++profileRefreshes_;
    std::shared_ptr<AppLogic> app = app_ ? app_ : registry().tryFind<AppLogic>();
    if (app) app->fetchAccountProfile();  // not waited for
    if (!e.data || !state.tabController) return;
    if (const auto index = wholeIndex(e.data->value(QStringLiteral("index")))) {
      state.tabController->animateTo(*index);
      // The page moves at once, without waiting for the bar's animation.
      state.pageController->jumpToPage(*index);
    }
  } catch (const std::exception& ex) {
    log(kPrefix, " error ", tabTypeName(e.tabType), " ", ex.what());
  } catch (...) {
    log(kPrefix, " error ", tabTypeName(e.tabType), " unknown");
  }
}
