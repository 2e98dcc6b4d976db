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
#include "app/state/template_choice.h"
#include "app/state/works_records.h"

class CarouselController;
class RowScrollController;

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

// Style 4 dresses a person: `picture` is the full-body photo; the outfit is a template of
// `choice` or the user's own photo (template id "0").
struct AiToolStyle4State : OnePictureToolState {
  Obs<PickedImage>& fullBodyImage = picture;
  TemplateChoice choice;
  std::shared_ptr<RowScrollController> templateScroll;  // made when the page opens
  double templateItemWidth = 168;  // design units
  bool allowEdit = false;   // use_prompt allow_edit: ask for a change request first
  int maxWords = 50;        // use_prompt max_words
  QString uploadTipsType;   // use_upload_tips type: "full_body" or "full_clothes"
  QString customOutfitLabel;  // use_any_image name
  QString anyImageKey;      // use_any_image key; "" offers no own outfit
  Obs<PickedImage> outfitImage;
};
