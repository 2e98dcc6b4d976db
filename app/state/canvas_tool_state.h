#pragma once
// The states of the two tools that draw on the selection canvas: add/replace ("/aiToolAdd")
// and erasure ("/aiToolErasure"). Both keep the canvas history as shared steps with a
// position; the canvas tells a new step from the one it shows by identity.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/state/credits_config.h"
#include "app/state/play_records.h"
#include "app/state/selection_canvas_records.h"
#include "app/state/template_choice.h"
#include "app/state/works_records.h"

class RowScrollController;
class SelectionCanvasState;

// How a controller reaches its page's canvas: nothing while the page shows none.
using CanvasKey = std::function<SelectionCanvasState*()>;

struct CanvasToolState {
  std::optional<ModuleInfo> moduleInfo;
  std::optional<PlayPostData> renewData;
  Obs<bool> submitEnabled{false};
  CreditsConfig cost;
  bool costKnown = true;  // false after a failed cost check: no price is shown
  QStringList cropRatios;
  int minImageSide = 0;
  CanvasKey canvasKey;
  std::vector<CanvasStepPtr> steps;
  Obs<int> stepIndex{0};
  Obs<double> brushSize{50};
  static constexpr double kBrushMin = 10;
  static constexpr double kBrushMax = 100;

  // The step the canvas shows; none while the history is empty.
  CanvasStepPtr currentStep() const {
    const int i = stepIndex.get();
    return i >= 0 && i < int(steps.size()) ? steps[size_t(i)] : nullptr;
  }
  SelectionCanvasState* canvas() const { return canvasKey ? canvasKey() : nullptr; }
};

struct AiToolAddState : CanvasToolState {
  // The class tabs lead with the free mode "万能增加" (tab 0); tab i stands for group i - 1.
  TemplateChoice choice;
  std::shared_ptr<RowScrollController> templateScroll;  // made when the page opens
  Obs<PickedImage> image;  // the main picture
  BrushMode brushMode = BrushMode::brush;
  ToolSubmitResult result;
  double cardWidth = 168;  // design units
  QString promptText;
  bool promptFocused = false;
  Obs<PickedImage> referenceImage;
  // The free mode: the describe-or-upload box instead of the template row.
  Obs<bool> describeMode{false};
};

struct AiToolErasureState : CanvasToolState {
  Obs<QString> currentKind{QStringLiteral("play_inpaint")};
  std::map<QString, PlayToolConfig> configsByKind;
  std::map<QString, QList<PlayTemplate>> templatesByKind;
  std::map<QString, CreditsConfig> costsByKind;
  Obs<PickedImage> picture;
  // The result the latest submission started from; the canvas's compare layer shows it.
  std::shared_ptr<const ToolSubmitResult> lastSubmitBase;
  // The latest finished inpaint result: the picture the next submission starts from.
  ToolSubmitResult resultBase;
  QString savedWorksId;
  ToolSubmitResult erasureInfo;  // the inpaint job being polled
  BrushMode brushMode = BrushMode::lasso;

  bool isInpaint() const { return currentKind.get() == QLatin1String("play_inpaint"); }
  // The result's picture, else the picked picture's address; "" without a picture.
  QString startPicture() const {
    return resultBase.works_url.isEmpty() ? picture.get().image : resultBase.works_url;
  }
};
