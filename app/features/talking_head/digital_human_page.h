#pragma once
// "/aiVideoOralCreate": the title switch between the video tab (0) and the picture tab (1)
// over a pager that only the switch moves (260 ms, ease), both tabs built at once and kept
// alive, and the "作品示例" action that opens the current tab's examples.

#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AnimationController;
class DemoAppBarButton;
class DigitalHumanLogic;
class QWidget;
class ToggleSwitch;

class DigitalHumanPage : public Page {
 public:
  static constexpr int kSwitchMs = 260;

  explicit DigitalHumanPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~DigitalHumanPage() override;

  const std::shared_ptr<DigitalHumanLogic>& logic() const { return logic_; }
  int currentTab() const { return current_; }
  ToggleSwitch* tabSwitch() const { return switch_; }
  DemoAppBarButton* examplesButton() const { return examples_; }
  QWidget* tab(int index) const { return tabs_[index]; }
  // The pager's position: 0 shows tab 0, 1 tab 1, between them while it moves.
  double pagerPosition() const;
  // The examples action: "/inspireList" for the current tab; its answer fills that tab.
  Task<> openExamples();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void onSwitch(int index);
  void placeTabs();

  std::shared_ptr<DigitalHumanLogic> logic_;
  QWidget* appBar_ = nullptr;
  ToggleSwitch* switch_ = nullptr;
  DemoAppBarButton* examples_ = nullptr;
  QWidget* pager_ = nullptr;
  QWidget* tabs_[2] = {nullptr, nullptr};
  std::unique_ptr<AnimationController> slide_;
  int current_ = 0;
};

void installDigitalHumanPage();
