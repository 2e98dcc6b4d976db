#pragma once
// The image-to-video chooser ("/aiVideoImageAiVideo"): a top bar titled with the "sora"
// kind's label and the examples action, a type switch ("普通模式", "首尾帧") in a header that
// scrolls away with the tab, and a pager only the switch turns. Both tabs are the template
// page over their own controllers, built when the chooser opens and kept while it lives; the
// route's renew data goes only to the tab shown first.

#include <memory>

#include "app/core/page.h"
#include "app/features/generators/pages/sora_form_page.h"
#include "app/features/generators/pages/sora_tab_container.h"

class AiVideoFromFramesLogic;
class AiVideoFromImageLogic;
class AiVideoImageAiVideoLogic;
class SoraPicturePager;
class ToggleSwitch;

// Image to video: the one/two switch over the single slot and the pair.
class AiVideoFromImagePage : public SoraFormPage {
 public:
  AiVideoFromImagePage(const GeneratorInputs& inputs, QWidget* parent = nullptr);
  ~AiVideoFromImagePage() override;
  const std::shared_ptr<AiVideoFromImageLogic>& logic() const { return logic_; }
  ToggleSwitch* countSwitch() const { return switch_; }
  SoraPicturePager* pictures() const { return pictures_; }
  int initialSwitchIndex() const { return initialIndex_; }
  void onImageCountChanged(int index);

 protected:
  void renderOwn() override;

 private:
  std::shared_ptr<AiVideoFromImageLogic> logic_;
  ToggleSwitch* switch_ = nullptr;
  SoraPicturePager* pictures_ = nullptr;
  int initialIndex_ = 0;
};

// First and last frame: two required frames with a swap between them.
class AiVideoFromFramesPage : public SoraFormPage {
 public:
  AiVideoFromFramesPage(const GeneratorInputs& inputs, QWidget* parent = nullptr);
  ~AiVideoFromFramesPage() override;
  const std::shared_ptr<AiVideoFromFramesLogic>& logic() const { return logic_; }
  SoraPicturePager* pictures() const { return pictures_; }

 protected:
  void renderOwn() override;

 private:
  std::shared_ptr<AiVideoFromFramesLogic> logic_;
  SoraPicturePager* pictures_ = nullptr;
};

class AiVideoImageAiVideoPage : public SoraTabContainerPage {
 public:
  explicit AiVideoImageAiVideoPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoImageAiVideoPage() override;

  const std::shared_ptr<AiVideoImageAiVideoLogic>& logic() const { return logic_; }
  AiVideoFromImagePage* imageTab() const { return image_; }
  AiVideoFromFramesPage* framesTab() const { return frames_; }

  void openExamples();

 private:
  std::shared_ptr<AiVideoImageAiVideoLogic> logic_;
  AiVideoFromImagePage* image_ = nullptr;
  AiVideoFromFramesPage* frames_ = nullptr;
};

// Gives "/aiVideoImageAiVideo" its page.
void installAiVideoImageAiVideoPage();
