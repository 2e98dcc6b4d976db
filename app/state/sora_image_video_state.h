#pragma once
// State of the image-to-video chooser ("/aiVideoImageAiVideo") and its two tabs: image to
// video from one picture or a side-by-side pair ("sora"), and first and last frame
// ("sora_image2frame"). The tabs keep the family's form; the second picture's address and
// size, absent from the family's record, live beside it in `pair`.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/state/shell_state.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_effect_state.h"
#include "app/state/sora_generator_state.h"
#include "app/state/sora_picture_slots.h"

// The fields of the image and frames records that the family's record lacks.
struct SoraSecondPicture {
  QString image_url2;
  QList<int> image_size2;
  QString gen_method;
};

struct SoraPictureFormState : SoraGeneratorState {
  SoraSecondPicture pair;
  ImageCountType imageCount;
  QMap<ImageCountType, QStringList> cropByCount;
  QMap<ImageCountType, QList<PromptExample>> examplesByCount;
  SoraPictureSlots pictures;
  // The renew record's second picture and image_num (the family's record has neither).
  SoraSecondPicture renewPair;
  QString renewCount;

  SoraSlotAddresses addresses() {
    return {&postData->image_url, &postData->image_size, &pair.image_url2, &pair.image_size2};
  }
};

struct AiVideoFromImageState : SoraPictureFormState {
  SoraSwitchKey switchKey;
  std::shared_ptr<PageController> picturePager = std::make_shared<PageController>(0);
  AiVideoFromImageState() { promptLimit = MinMaxLimit{0, 200}; }
};

struct AiVideoFromFramesState : SoraPictureFormState {
  AiVideoFromFramesState() { imageCount = ImageCountType::two(); }
};

struct AiVideoImageAiVideoState : SoraTabsState {};
