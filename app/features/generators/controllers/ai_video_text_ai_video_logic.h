#pragma once
// Text to video ("/aiVideoTextAiVideo", type "sora_text2video"): the family's controller
// without picture, AI-writing tools or crop. It starts at once and without the loading
// overlay, reads its own configuration layout ("config.placeholder", "config.text_length",
// "prompt"), asks "sora_text2video_credits" without models, requires a model_id when models
// are offered, and posts SoraTextPostData to "/tweetSora/text2videoSubmit".

#include <QtCore/QJsonValue>
#include <QtCore/QVariant>
#include <memory>

#include "app/features/generators/controllers/sora_generator_logic.h"
#include "app/state/sora_generator_state.h"

class AppLogic;

inline const char kTextToVideoCreditsType[] = "sora_text2video_credits";

class AiVideoTextAiVideoLogic : public SoraGeneratorLogic {
 public:
  explicit AiVideoTextAiVideoLogic(std::shared_ptr<AppLogic> app = nullptr);
  AiVideoTextAiVideoState state;
  SoraGeneratorState& form() override { return state; }

  // Leaves the page at once without a module; else configuration and hot cases together,
  // then the renew data (not awaited) and a rebuild.
  Task<> startPage();
  // A failed request is logged and applies nothing.
  Task<> fetchConfig();
  // Bad parts ("config" no map, "text_length" no map) keep the defaults.
  Task<> applyConfig(QJsonValue data);

  bool checkSubmitActive() override;
  Task<> submit() override;

  // The hot-case sheet's make-the-same: stores the record and applies it.
  Task<> applyRenewData(SoraTextPostData renew);
  // The stored renew data: prompt, model (by id, else the first) and its arguments.
  Task<> applyRenewData() override;
  Task<> applyStoredRenewData();
  Task<> onExamplesReturned(QVariant result) override;

  // What a submit would send now.
  SoraTextPostData textPostData() const;
};
