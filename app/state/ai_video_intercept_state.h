#pragma once
// State of the creation intercept page ("/aiVideoIntercept"): the storyboard submission it
// was handed, the work being prepared and how its preview stands.

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <optional>

#include "app/core/obs.h"
#include "app/state/music_card_status.h"
#include "app/state/works_records.h"

struct AiVideoInterceptState {
  std::optional<ModuleInfo> moduleInfo;
  QVariantMap postData;  // the segment editor's submit body, posted as it came
  VideoWorksInfo work;
  Obs<QString> errorText;
  MusicCardStatus previewStatus = MusicCardStatus::generating;
  QString audioUrl;
};
