#pragma once
// Controller of the watermark page "/watermark_manage": asks the back end to make later works
// without the visible watermark, or with it again.

#include "app/core/logic.h"
#include "app/core/task.h"

class WatermarkLogic : public Logic {
 public:
  // Status 1 (no watermark) for true, 0 for false; the answer's success.
  Task<bool> setWatermark(bool withoutWatermark);
};
