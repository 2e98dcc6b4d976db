/*
 * Switches the main frame's tabs and keeps the tab index, page controller and dialog flag in step.
 * A jump stores its data, goes through changePage, and fires its event later on a timer;
 * takeMineIndex reads the stored data afterwards. ModalTracker drives the dialog flag, and while
 * it is set both kinds of switch are dropped.
 */
#include "app/shell/dex_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/shell/route_helpers.h"
#include "app/state/events.h"

namespace {

}  // namespace

DexLogic::DexLogic(std::shared_ptr<AppLogic> app) : app_(std::move(app)) {
  for (NavItem& item : state.navItems) {
    item.normalLight = navItemPicturePurpose(item.index, false, false);
    item.normalDark = navItemPicturePurpose(item.index, false, true);
    item.selectedLight = navItemPicturePurpose(item.index, true, false);
    item.selectedDark = navItemPicturePurpose(item.index, true, true);
  }
  // A frame built while a dialog is already open must start out blocked.
  state.dialogOpen = ModalTracker::instance().anyOpen();
}

void DexLogic::onInit() {
  state.pageController = std::make_shared<PageController>(state.currentIndex.get());
  state.dividerWidth.set(1.0);
  ModalTracker::instance().observe(lifetime(), [this] { syncDialogOpen(); });
  Units::observe(lifetime(), [this] { state.sideWidth.set(su(DexState::kSideWidthUnits)); });
  // Catches a dialog opened or closed between construction and the observer's registration.
  syncDialogOpen();
  Logic::onInit();
}

void DexLogic::syncDialogOpen() {
  const bool open = ModalTracker::instance().anyOpen();
  // A second dialog over the first leaves the flag as it is, so no needless update follows.
  if (open == state.dialogOpen) return;
  state.dialogOpen = open;
  update();
}

void DexLogic::jumpPage(TabType tab, std::optional<QVariantMap> data) {
  log("DexLogic jumpPage ", tabTypeName(tab), ", data: ", json::compactText(data));
  if (state.dialogOpen) return;
  // Replaces the data of an earlier jump, even with nothing, so takeMineIndex never sees stale
  // data.
  jumpData_ = data;
  const NavItem* target = nullptr;
  for (const NavItem& item : state.navItems)
    if (item.tabType == tab) {
      target = &item;
      break;
    }
  if (!target) return;
  const NavItem item = *target;
  // This does nothing when the tab already shows, yet the event below still fires with the data.
  changePage(item);
  appClock().after(kTabEventDelayMs, lifetime(), [item, data] {
    appEventBus().fire(TabChangeEvent{item.index, item.tabType, data});
  });
}

void DexLogic::changePage(const NavItem& item) {
  log("DexLogic changePage ", tabTypeName(item.tabType), ", ", item.index);
  if (state.dialogOpen) return;
  if (item.index == state.currentIndex.get()) return;
  closeAllRoutes();
  state.dividerWidth.set(1.0);
  state.currentIndex.set(item.index);
  if (state.pageController) state.pageController->jumpToPage(item.index);
}

void DexLogic::onDialogShown() { ModalTracker::instance().shown(); }

void DexLogic::onDialogClosed() { ModalTracker::instance().closed(); }

int DexLogic::takeMineIndex() {
  const std::optional<QVariantMap> data = std::move(jumpData_);
  // Moving from an optional leaves it engaged, so the reset is what makes the read consume the
  // data.
  jumpData_.reset();
  log("DexLogic jumpDataOfMine data: ", json::compactText(data));
  if (!data) return 0;
  const QVariant index = data->value(QStringLiteral("index"));
  const auto type = index.typeId();
  // Only integer types count: 2 gives 2, while the text "2" or the double 2.0 gives 0.
  if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
      type == QMetaType::ULongLong || type == QMetaType::Short)
    return index.toInt();
  return 0;
}

void removeFrameController() {
  if (registry().isRegistered<DexLogic>()) registry().remove<DexLogic>();
}
