#pragma once
// State of the video-effects generator ("/aiVideoImageAiEffect").

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/state/credits_config.h"
#include "app/state/shell_state.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_picture_slots.h"
#include "app/state/works_records.h"

// How the controller reaches the page's one/two switch: `switchTo` moves it and runs its
// change handler; without a page the controller runs that handler itself.
struct SoraSwitchKey {
  std::function<void(int index)> switchTo;
};

// The page's effect strip as the controller scrolls it; all in logical pixels.
struct SoraStripScroller {
  std::function<double()> visibleWidth;
  std::function<double()> maxExtent;
  std::function<void(double offset)> animateTo;
};

using SoraEffectPostDataPtr = std::shared_ptr<SoraEffectPostData>;

struct AiVideoImageAiEffectState {
  std::optional<ModuleInfo> moduleInfo;
  QList<ExploreItem> hotCases;
  SoraEffectPostDataPtr postData = std::make_shared<SoraEffectPostData>();
  Obs<bool> submitEnabled{false};
  SoraEffectPostDataPtr renewData;
  CreditsConfig credits;
  ImageCountType imageCount;
  QMap<ImageCountType, QStringList> cropRatios;
  int minImageSide = 0;
  SoraPictureSlots pictures;
  Obs<bool> switchVisible{true};
  SoraSwitchKey switchKey;
  std::shared_ptr<PageController> picturePager = std::make_shared<PageController>(0);
  QList<VideoEffectItem> effects;
  Obs<VideoEffectItem> selectedEffect;
  SoraStripScroller effectScroller;

  SoraSlotAddresses addresses() {
    return {&postData->image_url, &postData->image_size, &postData->image_url2, &postData->image_size2};
  }
};
