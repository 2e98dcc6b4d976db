#pragma once
// The states of the one-picture image tools: hires fix, old-photo repair, cut-out, outpaint
// and style 1. They share one shape; old photo keeps no renew data, style 1 reads only the
// renew data's template_id, and hires fix, old photo and style 1 leave submitEnabled alone.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/state/credits_config.h"
#include "app/state/play_records.h"
#include "app/state/works_records.h"

class CarouselController;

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

struct AiToolOutPaintState : OnePictureToolState {
  OutpaintPostData postData;
  QList<OutpaintRatio> ratios;
  // Until the ratios arrive: the third stop at 100, which the page offers no way to submit.
  Obs<int> ratioIndex{2};
  Obs<int> outpaintRatio{100};
  Obs<double> lastRatioTip{0};  // opacity of the warning shown on the last ratio
};

struct AiToolStyle1State : OnePictureToolState {
  int selectedIndex = 0;
  PlayTemplate selectedTemplate;
  // Moves the template pager; the controller makes it.
  std::shared_ptr<CarouselController> carousel;
};
