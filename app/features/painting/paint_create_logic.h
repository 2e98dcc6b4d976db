#pragma once
// Controller of the painting home: it only holds the home's state; the tabs do the work.

#include <memory>

#include "app/core/logic.h"
#include "app/state/paint_create_state.h"

class AppLogic;

class AiPaintCreateLogic : public Logic {
 public:
  AiPaintCreateState state;
  explicit AiPaintCreateLogic(std::shared_ptr<AppLogic> app = nullptr);

 private:
  std::shared_ptr<AppLogic> app_;
};
