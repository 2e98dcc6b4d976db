#pragma once
// State of the shot editing page ("/aiVideoModifyFootage"): the storyboard's shots (the
// storyboard page's own records), the shot being edited, the candidate in each shot's
// preview and the strip's measures, scaled once when the record is made.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <optional>

#include "app/core/obs.h"
#include "app/core/units.h"
#include "app/state/storyboard_modify_records.h"
#include "app/state/works_records.h"

struct AiVideoModifyFootageState {
  std::optional<ModuleInfo> moduleInfo;
  // Where the strip should scroll to; the page animates to each new request.
  Obs<int> scrollRequests{0};
  double scrollTarget = 0;
  // The strip's visible width in logical pixels, kept by the page.
  double stripWidth = 0;
  double tileWidth = su(158);
  double tileGap = su(14);
  double stripPaddingLeft = su(40);
  double stripPaddingRight = su(14);
  FootageList footageList = std::make_shared<QList<FootagePtr>>();
  QHash<QString, FootagePtr> footageById;
  FootagePtr current = std::make_shared<Footage>();
  QHash<QString, FootageRepaint> previewById;
};
