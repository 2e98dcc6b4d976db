#pragma once
// The product-promotion and shop-traffic pages ("/aiVideoImageAiDaihuo",
// "/aiVideoImageAiMendian"): the plain members of the model-argument template, with their own
// top bar, an optional single picture and no prompt-visibility scroll.

#include <memory>

#include "app/features/generators/pages/sora_form_page.h"

class AiVideoImageAiDaihuoLogic;
class AiVideoImageAiMendianLogic;

class AiVideoImageAiDaihuoPage : public SoraFormPage {
 public:
  explicit AiVideoImageAiDaihuoPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoImageAiDaihuoPage() override;
  const std::shared_ptr<AiVideoImageAiDaihuoLogic>& logic() const { return logic_; }

 private:
  std::shared_ptr<AiVideoImageAiDaihuoLogic> logic_;
};

class AiVideoImageAiMendianPage : public SoraFormPage {
 public:
  explicit AiVideoImageAiMendianPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoImageAiMendianPage() override;
  const std::shared_ptr<AiVideoImageAiMendianLogic>& logic() const { return logic_; }

 private:
  std::shared_ptr<AiVideoImageAiMendianLogic> logic_;
};

// Gives both routes their pages.
void installAiVideoImageAiPages();
