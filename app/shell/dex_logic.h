#pragma once
// The main frame's controller: which tab shows, the programmatic tab switch with its
// delayed TabChangeEvent, and the dialog-open flag, which mirrors ModalTracker's count of
// open modal dialogs and sheets. One per frame; found through the registry by type.

#include <QtCore/QVariantMap>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/value_kind.h"
#include "app/state/shell_state.h"

class AppLogic;

class DexLogic : public Logic {
 public:
  // The delay between a jump's page switch and its TabChangeEvent, so the tab page is built
  // when the event arrives.
  static constexpr int kTabEventDelayMs = 100;

  DexState state;

  explicit DexLogic(std::shared_ptr<AppLogic> app = nullptr);
  void onInit() override;

  // Switches to the tab of `tab` and, 100 ms later, posts its TabChangeEvent with `data`.
  // Dropped while a dialog is open; a tab no item carries only keeps the data.
  void jumpPage(TabType tab, std::optional<QVariantMap> data = std::nullopt);
  // Switches to `item` without an event, closing the routes above "/nav" first. Dropped
  // while a dialog is open or when the item shows already.
  void changePage(const NavItem& item);
  // For blocking dialogs that are neither overlay-host dialogs nor sheet routes.
  void onDialogShown();
  void onDialogClosed();
  // The works sub-tab the last jump asked the mine tab for (0 when none); a read consumes it.
  int takeMineIndex();

  const std::optional<QVariantMap>& jumpData() const { return jumpData_; }
  const std::shared_ptr<AppLogic>& app() const { return app_; }

 private:
  void syncDialogOpen();

  std::shared_ptr<AppLogic> app_;
  std::optional<QVariantMap> jumpData_;
};

// Removes the registered DexLogic, when there is one (session expiry; the rebuilt frame
// registers a new one).
void removeFrameController();
