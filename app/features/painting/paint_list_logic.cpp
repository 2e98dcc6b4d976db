#include "app/features/painting/paint_list_logic.h"

#include "app/core/log.h"
#include "app/shell/app_logic.h"

AiPaintListLogic::AiPaintListLogic()
    : WorksListLogic(QStringLiteral("/draw/works"), QStringLiteral("AiPaintListLogic"),
                     MineWorksTab::paintings),
      app_(AppLogic::ensureRegistered()) {}

AiPaintListLogic::~AiPaintListLogic() = default;

void AiPaintListLogic::removeItem(const PaintWorksInfo& work) {
  log("AiPaintListLogic removeItem ", int(state.items.size()), " ", work.toJson());
  state.items.removeIf([&](const PaintWorksInfo& w) { return w.works_id == work.works_id; });
  log("AiPaintListLogic removeItem ", int(state.items.size()), " ", work.toJson());
  update();
}
