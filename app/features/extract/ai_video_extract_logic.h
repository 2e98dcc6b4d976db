#pragma once
// The extraction page's controller: it holds only the page's state.

#include "app/core/logic.h"
#include "app/state/extract_state.h"

class AiVideoExtractLogic : public Logic {
 public:
  AiVideoExtractState state;
};
