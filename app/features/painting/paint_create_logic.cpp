/*
 * Uses the given AppLogic or the registered one, then initialises the tab state.
 */
#include "app/features/painting/paint_create_logic.h"

#include "app/shell/app_logic.h"

AiPaintCreateLogic::AiPaintCreateLogic(std::shared_ptr<AppLogic> app)
    : app_(app ? std::move(app) : AppLogic::ensureRegistered()) {
  initTypeTabsState(state);
}
