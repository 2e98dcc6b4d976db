#pragma once
// State of the model-argument video generators (the short-drama tabs, product promotion and
// shop traffic): the module, the loads, the form as it will be submitted, the picture, the
// prompt box and the offered models with the chosen one.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/state/credits_config.h"
#include "app/state/min_max_limit.h"
#include "app/state/sora_post_data.h"
#include "app/state/works_records.h"

struct PageController;

// The prompt box's text and where the cursor stands; `focused` mirrors its focus.
struct SoraPromptBox {
  QString text;
  qsizetype cursor = 0;
  bool focused = false;
};

struct SoraGeneratorState {
  bool loaded = false;
  std::optional<ModuleInfo> moduleInfo;
  QList<ModuleInfo> toolModules;
  QList<ExploreItem> hotCases;
  SoraCommonPostDataPtr postData = std::make_shared<SoraCommonPostData>();
  Obs<bool> submitEnabled{false};
  SoraCommonPostDataPtr renewData;
  CreditsConfig credits;
  QStringList cropRatios;
  int minImageSide = 0;
  Obs<PickedImage> pickedImage;
  Obs<bool> imageDownloading{false};
  QString placeholder;
  MinMaxLimit promptLimit{5, 500};
  Obs<int> promptLength{0};
  QList<PromptExample> promptExamples;
  SoraPromptBox promptController;
  bool hasModels = false;
  QList<SoraModel> models;
  Obs<SoraModel> selectedModel;
  bool hasModelArgs = false;
  std::optional<SoraModelArgs> modelArgs;
};

struct AiVideoDuanjuAnimeState : SoraGeneratorState {};
struct AiVideoDuanjuLiveState : SoraGeneratorState {};
struct AiVideoImageAiDaihuoState : SoraGeneratorState {};
struct AiVideoImageAiMendianState : SoraGeneratorState {};
// Text to video: the family's form without picture, tools or crop; its post data crosses
// the wire as SoraTextPostData.
struct AiVideoTextAiVideoState : SoraGeneratorState {};

// A two-tab generator container: the route's module and renew data, and the tab shown.
struct SoraTabsState {
  std::optional<ModuleInfo> moduleInfo;
  std::optional<QJsonObject> renewData;
  Obs<int> tabIndex{0};
  // The tab pages' pager, made by the page's start on the start tab.
  std::shared_ptr<PageController> pageController;
};

// The short-drama container (0 live action, 1 anime).
struct AiVideoDuanjuState : SoraTabsState {};
