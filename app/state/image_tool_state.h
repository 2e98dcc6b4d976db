#pragma once
// The states of the one-picture image tools: hires fix, old-photo repair and cut-out. The
// three share one shape; old photo keeps no renew data and only cut-out uses submitEnabled.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/state/credits_config.h"
#include "app/state/play_records.h"
#include "app/state/works_records.h"

struct OnePictureToolState {
  std::optional<ModuleInfo> moduleInfo;
  Obs<bool> submitEnabled{false};
  std::optional<PlayPostData> renewData;
  QList<PlayTemplate> templates;
  CreditsConfig cost;
  bool costKnown = true;  // false after a failed cost check: no price is shown
  QStringList cropRatios;
  int minImageSide = 0;
  Obs<PickedImage> picture;
};

struct AiToolHiresFixState : OnePictureToolState {};
struct AiToolOldPhotoState : OnePictureToolState {};
struct AiToolRemoveBgState : OnePictureToolState {};
