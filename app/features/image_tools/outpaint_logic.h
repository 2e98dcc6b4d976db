#pragma once
// The outpaint tool ("/aiToolOutPaint"): one picture, extended around its edges by a ratio
// the back end offers ("/playSpecial/outpaintConfig"), posted as its own job
// ("/playSpecial/outpaintSubmit"). Picking, checking and uploading are the one-picture road.

#include <optional>

#include "app/core/clock.h"
#include "app/features/image_tools/one_picture_tool_logic.h"

struct ApiResult;

// The ratio list of an outpaint answer; none when the answer holds no list (logged). An
// entry that is no object or does not read is skipped and logged.
std::optional<QList<OutpaintRatio>> readOutpaintRatios(const ApiResult& answer);

class AiToolOutPaintLogic : public OnePictureToolLogic {
 public:
  static constexpr int kTipMs = 4000;

  AiToolOutPaintState state;
  explicit AiToolOutPaintLogic(std::shared_ptr<AppLogic> app = nullptr);
  OnePictureToolState& toolState() override { return state; }

  // The ratios: loaded beside the configuration.
  Task<> loadTemplates() override;
  void applyRatios(const ApiResult& answer);
  // The slider's stop, from 1 to the number of ratios.
  void selectRatio(int position);
  // The picture has a file and the ratio is at least 100; fills the post data's sizes and
  // ratio on the way.
  bool checkSubmit() override;
  Task<> submit() override;

 protected:
  void pictureAccepted() override;

 private:
  ClockTimer tipTimer_;
};
