#pragma once
// Tab bodies side by side in one host widget, slid to the chosen one: at rest only the chosen
// tab shows; while sliding, whichever part of a tab is in view. Tabs may be built late:
// `tabAt(i)` answers nullptr for a tab not built yet.
//
//   slider_ = std::make_unique<TabSlider>(pages_, 2, kTabSlideMs, opening,
//                                         [this](int i) { return i == 0 ? textTab_ : imageTab_; });
//   slider_->show(1);

#include <functional>
#include <memory>

#include "app/core/lifetime.h"

class AnimationController;
class QWidget;

class TabSlider {
 public:
  TabSlider(QWidget* host, int count, int durationMs, int opening, std::function<QWidget*(int)> tabAt);
  ~TabSlider();
  TabSlider(const TabSlider&) = delete;
  TabSlider& operator=(const TabSlider&) = delete;

  // Slides to tab `index` (placed at once when it is already there).
  void show(int index);
  // Puts tab `index` in view at once, stopping a slide.
  void jumpTo(int index);
  // Where the slide is: the index of the tab in view, fractional while sliding.
  double position() const;
  int shown() const { return shown_; }
  // Lays the tabs out again, after the host's size changed or a tab was built.
  void place();

 private:
  QWidget* host_;
  int count_;
  int durationMs_;
  int shown_;
  std::function<QWidget*(int)> tabAt_;
  std::unique_ptr<AnimationController> slide_;
  Lifetime lifetime_;
};
