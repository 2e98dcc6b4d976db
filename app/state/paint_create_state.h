#pragma once
// State of the painting home ("/paintCreate") and of its two creation tabs.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/category_tabs.h"
#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/state/credits_config.h"
#include "app/state/paint_config.h"
#include "app/state/shell_state.h"
#include "app/state/works_records.h"

// The fields every page with a two-item type switch over a page view keeps.
struct TypeTabsState {
  std::shared_ptr<PageController> pageController = std::make_shared<PageController>(0);
  qint64 selectedTab = 0;  // the page's selected index
};

// Sets the type-tab fields to their initial values.
inline void initTypeTabsState(TypeTabsState& s) {
  s.pageController = std::make_shared<PageController>(0);
  s.selectedTab = 0;
}

// "/paintCreate": tab 0 text-to-image, tab 1 image-to-image.
struct AiPaintCreateState : TypeTabsState {
  std::optional<ModuleInfo> moduleInfo;
  std::optional<QJsonObject> renewData;  // handed to the tab shown first
};

// What both creation tabs keep of their form.
struct PaintFormState {
  std::optional<ModuleInfo> moduleInfo;
  QList<ExploreItem> hotCases;
  // Set only by the controller's check.
  Obs<bool> canSubmit{false};
  CreditsConfig credits;
  bool creditsKnown = true;  // false while the last cost check failed
  QString placeholder;
  qint64 promptMaxLength = 400;
  Obs<qint64> promptLength{0};
  QList<PaintPromptExample> promptExamples;
  // The prompt box's content as the controller last set it; the page copies it into the box.
  Obs<QString> promptText;
  // Whether the prompt box has the keyboard focus; the page follows a change to false.
  Obs<bool> promptFocus{false};
  bool sizesShown = true;
  QList<PaintSize> sizes;
  Obs<PaintSize> selectedSize;
  QList<PaintModel> models;
  Obs<PaintModel> selectedModel;
};

struct AiPaintImage2ImageState : PaintFormState {
  PaintImage2ImagePostData postData;
  std::optional<PaintImage2ImagePostData> renewData;
  QStringList cropRatios;
  qint64 minSide = 0;  // smallest width and height of the source picture
  Obs<PickedImage> pickedImage;
  Obs<bool> downloadingPicture{false};
};

struct AiPaintText2ImageState : PaintFormState {
  PaintText2ImagePostData postData;
  std::optional<PaintText2ImagePostData> renewData;
  bool styleShown = true;  // the selected model is "model_sd"
  QStringList styleGroups;  // in answer order; a repeated name is listed twice
  // Made when the controller starts (no tabs), replaced when the styles are read.
  std::shared_ptr<TabController> styleTabs;
  QString selectedGroup;
  QMap<QString, QList<PaintStyle>> stylesByGroup;
  Obs<PaintStyle> selectedStyle;
};
