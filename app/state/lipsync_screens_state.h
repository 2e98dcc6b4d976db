#pragma once
// The state records of the lip-sync home, of lip sync from a template and of lip sync from
// the user's own video and picture.

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/media/picked_video.h"
#include "app/state/credits_config.h"
#include "app/state/lipsync_records.h"
#include "app/state/min_max_limit.h"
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

struct CustomLipSyncState {
  std::optional<ModuleInfo> moduleInfo;
  Obs<bool> canSubmit{false};
  // Lower-case dotted extensions a prepared video keeps; lengths in seconds, the longest side
  // of the prepared video (pixel.max), frames per second, bits per second.
  QStringList suffixes{QStringLiteral(".mp4"), QStringLiteral(".mov")};
  MinMaxLimit duration{5, 600};
  MinMaxLimit pixel{360, 2048};
  MinMaxLimit fps{15, 60};
  MinMaxLimit bit{0, 800000};
  QStringList cropRatios;
  int minSide = 0;
  Obs<bool> uploading{false};
  Obs<double> progress{0.0};
  CustomLipSyncSubmit postData;
  std::optional<CustomLipSyncSubmit> renewData;
  CreditsConfig credits;
  bool creditsKnown = false;
  // The upload section shows once the configuration answered (or failed).
  bool configLoaded = false;
  PickedVideo guideVideo;
  QList<PickedVideo> exampleVideos;
  QList<PickedImage> exampleImages;
  Obs<PickedVideo> pickedVideo;
  Obs<PickedImage> pickedImage;
  // The picked video was prepared here: its file and cover are ours to delete on removal.
  bool videoPrepared = false;
};
