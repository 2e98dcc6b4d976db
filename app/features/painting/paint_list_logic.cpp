/*
 * Sets up the shared works-list base for paintings and keeps a reference to the app logic
 * alongside it.
 */
#include "app/features/painting/paint_list_logic.h"

#include "app/core/log.h"
#include "app/shell/app_logic.h"

AiPaintListLogic::AiPaintListLogic()
    : WorksListLogic(QStringLiteral("/draw/works"), QStringLiteral("AiPaintListLogic"),
                     MineWorksTab::paintings),
      app_(AppLogic::ensureRegistered()) {}

AiPaintListLogic::~AiPaintListLogic() = default;

