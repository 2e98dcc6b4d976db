#pragma once
// "/aiVideoShow": the dance show's entry. Under the top bar (its action opens the examples) a
// switch chooses between the template tab and the custom tab, which fill the rest of the page
// side by side; the user cannot drag between them. The first change of the switch jumps, later
// ones slide. Each tab is built when first shown and kept while the other shows.

#include <memory>

#include "app/core/page.h"

class AiVideoShowLogic;
class AppBar;
class CustomDanceTab;
class DanceTemplateTab;
class DemoAppBarButton;
class SegmentedSwitch;
class TabSlider;

class AiVideoShowPage : public Page {
 public:
  explicit AiVideoShowPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoShowPage() override;

  const std::shared_ptr<AiVideoShowLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return appBar_; }
  DemoAppBarButton* examplesButton() const { return examples_; }
  SegmentedSwitch* tabSwitch() const { return switch_; }
  int openingTab() const { return opening_; }
  // Null until first shown.
  DanceTemplateTab* templateTab() const { return templateTab_; }
  CustomDanceTab* customTab() const { return customTab_; }
  QWidget* pageArea() const { return pages_; }
  // The tab in view, fractional while sliding.
  double position() const;

  void onTabChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void onDispose() override;

 private:
  void buildUi();
  void layoutBody();
  QWidget* ensureTab(int index);

  std::shared_ptr<AiVideoShowLogic> logic_;
  AppBar* appBar_ = nullptr;
  DemoAppBarButton* examples_ = nullptr;
  QWidget* band_ = nullptr;
  SegmentedSwitch* switch_ = nullptr;
  QWidget* pages_ = nullptr;
  DanceTemplateTab* templateTab_ = nullptr;
  CustomDanceTab* customTab_ = nullptr;
  std::unique_ptr<TabSlider> slider_;
  int opening_ = 0;
  bool firstChange_ = true;
};

void installVideoShowPage();
