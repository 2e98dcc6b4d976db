#pragma once
// The extraction page "/aiVideoExtract": one tab per module of `module_list` (the file tab for
// "audio2text_shipin", the link tab for any other), under a segmented switch when there are
// two or more. The first switch jumps; later ones slide.

#include <QtCore/QList>
#include <memory>

#include "app/core/animation.h"
#include "app/core/page.h"
#include "app/widgets/controls/toggle_switch.h"

class AiVideoExtractLogic;
class AppBar;
class SegmentedSwitch;

inline constexpr int kExtractTabSlideMs = 260;

class AiVideoExtractPage : public Page {
 public:
  explicit AiVideoExtractPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AiVideoExtractPage() override;

  const std::shared_ptr<AiVideoExtractLogic>& logic() const { return logic_; }
  const QList<SwitchOption>& tabOptions() const { return options_; }
  int selectedIndex() const { return selected_; }
  AppBar* appBar() const { return appBar_; }
  SegmentedSwitch* tabSwitch() const { return switch_; }
  QList<QWidget*> tabs() const { return tabs_; }
  // The index of the tab in view, fractional while sliding.
  double position() const { return slide_.value(); }

  void onTabChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void readArgs();
  void buildUi();
  void layoutBody();
  void placeTabs();

  std::shared_ptr<AiVideoExtractLogic> logic_;
  QList<SwitchOption> options_;
  int selected_ = 0;
  bool firstChange_ = true;
  AppBar* appBar_ = nullptr;
  QWidget* band_ = nullptr;
  SegmentedSwitch* switch_ = nullptr;
  QWidget* pages_ = nullptr;
  QList<QWidget*> tabs_;
  AnimationController slide_;
};

// Gives "/aiVideoExtract" its page in the route table.
void installVideoExtractPage();
