#pragma once
// The state records of the lip-sync home and of lip sync from a template.

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/state/credits_config.h"
#include "app/state/lipsync_records.h"
#include "app/state/works_records.h"

class RefreshController;

struct LipSyncHomeState {
  std::optional<ModuleInfo> moduleInfo;
  // Whether the header with the custom entry card shows.
  bool customEntry = true;
  std::shared_ptr<RefreshController> refresher;
  // The page the next template request asks for.
  int page = 1;
  QList<LipSyncTemplate> templates;
  // Counts the lists that replaced the templates (page 1, refresh): the grid places anew.
  quint64 resets = 0;
};

struct LipSyncCreateState {
  std::optional<ModuleInfo> moduleInfo;
  std::optional<LipSyncTemplate> demo;
  LipSyncSubmit postData;
  CreditsConfig credits;
  QStringList cropRatios;
  int minSide = 0;
  Obs<PickedImage> pickedImage;
};
