#pragma once
// The state of the generic style-5 tool ("/aiToolStyle5"): several pictures in a strip, an
// optional extra picture, a generation model, templates by class and a prompt.

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSizeF>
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

// One picture of the strip; shared so that its card and its upload follow the same entry
// while the list around it changes.
using Style5Picture = std::shared_ptr<Obs<PickedImage>>;

struct AiToolStyle5State {
  std::optional<ModuleInfo> moduleInfo;
  Obs<bool> submitEnabled{false};
  std::optional<PlayPostData> renewData;
  PlayToolConfig toolConfig;
  // The model button shows only when "/play/model" gave at least one model.
  bool hasModels = false;
  QList<PlayModel> models;
  Obs<PlayModel> selectedModel;
  CreditsConfig creditsConfig;
  bool costKnown = true;  // false after a failed cost check: no price is shown
  QStringList cropRatios;
  int minImageSide = 0;
  // use_image_max: the most pictures the strip offers; above 1 the submission sends a list.
  int maxImages = 0;
  QList<Style5Picture> pictures;
  // The shown picture size of each card by index, written by the page.
  QMap<int, QSizeF> cardSizes;
  std::shared_ptr<RowScrollController> pictureScroll;  // the strip's; made when the page opens
  // The template groups, the shown class and the template id ("0": none, after an edited
  // prompt or with an own extra picture) with the class tabs.
  TemplateChoice choice;
  std::optional<PlayTemplate> selectedTemplate;
  std::shared_ptr<RowScrollController> templateScroll;  // made when the page opens
  double templateItemWidth = 168;  // screen units; the card is 218 high
  QString uploadTipsType;
  bool allowEdit = false;
  int maxWords = 50;  // code points
  Obs<int> promptLength{0};
  // The prompt text, shared by the page's prompt box and the large prompt editor.
  Obs<QString> prompt;
  QString anyImageName;
  QString anyImageKey;  // the extra picture is offered and sent only when this is not empty
  Style5Picture anyImage = std::make_shared<Obs<PickedImage>>();
  QString message;  // cleared by every submit check
};
