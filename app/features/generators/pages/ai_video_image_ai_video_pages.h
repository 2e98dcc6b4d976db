#pragma once
// The image-to-video chooser ("/aiVideoImageAiVideo"): a top bar titled with the "sora"
// kind's label and the examples action, a type switch ("普通模式", "首尾帧") in a header that
// scrolls away with the tab, and a pager only the switch turns. Both tabs are the template
// page over their own controllers, built when the chooser opens and kept while it lives; the
// route's renew data goes only to the tab shown first.

#include <memory>

#include "app/core/page.h"
#include "app/features/generators/pages/sora_form_page.h"

class AiVideoFromFramesLogic;
class AiVideoFromImageLogic;
class AiVideoImageAiVideoLogic;
class AppBar;
class CodePager;
class SoraPicturePager;
class ToggleSwitch;
class TypeTabBar;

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

class AiVideoImageAiVideoPage : public Page {
 public:
  explicit AiVideoImageAiVideoPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoImageAiVideoPage() override;

  const std::shared_ptr<AiVideoImageAiVideoLogic>& logic() const { return logic_; }
  int startTab() const { return startTab_; }
  AppBar* appBar() const { return appBar_; }
  TypeTabBar* typeTabBar() const { return tabBar_; }
  CodePager* pager() const { return pager_; }
  AiVideoFromImagePage* imageTab() const { return image_; }
  AiVideoFromFramesPage* framesTab() const { return frames_; }
  int collapsed() const { return collapsed_; }

  void onTabChanged(int index);
  void openExamples();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void layoutPage();
  void followScroll();
  void recolour();

  std::shared_ptr<AiVideoImageAiVideoLogic> logic_;
  int startTab_ = 0;
  AppBar* appBar_ = nullptr;
  QWidget* header_ = nullptr;
  TypeTabBar* tabBar_ = nullptr;
  CodePager* pager_ = nullptr;
  AiVideoFromImagePage* image_ = nullptr;
  AiVideoFromFramesPage* frames_ = nullptr;
  int collapsed_ = 0;
};

// Gives "/aiVideoImageAiVideo" its page.
void installAiVideoImageAiVideoPage();
