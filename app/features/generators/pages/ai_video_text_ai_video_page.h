#pragma once
// The text-to-video page ("/aiVideoTextAiVideo"): the model-argument template without the
// picture slot and without AI writing; the model picker only with two or more models (one
// model is used without it, its arguments still shown); a UTF-16 counter and the fixed
// 260-unit end space.

#include <memory>

#include "app/features/generators/pages/sora_form_page.h"

class AiVideoTextAiVideoLogic;

class AiVideoTextAiVideoPage : public SoraFormPage {
 public:
  explicit AiVideoTextAiVideoPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoTextAiVideoPage() override;
  const std::shared_ptr<AiVideoTextAiVideoLogic>& logic() const { return logic_; }

 protected:
  void renderOwn() override;

 private:
  std::shared_ptr<AiVideoTextAiVideoLogic> logic_;
};

// The text page's start: the route's renew map read as SoraTextPostData (a map that cannot
// be read is logged and dropped), the log line, then startPage, not awaited.
Task<> startTextToVideoPage(AiVideoTextAiVideoLogic& logic, const GeneratorPageRow& row, const GeneratorInputs& inputs);

// Gives "/aiVideoTextAiVideo" its page.
void installAiVideoTextAiVideoPage();
