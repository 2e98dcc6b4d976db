#pragma once
// The watermark page "/watermark_manage": one card with the switch that mirrors AppState's
// watermark flag. Switching on explains first and asks; either way the back end decides.

#include <memory>

#include "app/core/page.h"
#include "app/core/task.h"

class AppBar;
class ConfirmSwitch;
class WatermarkLogic;

class WatermarkPage : public Page {
 public:
  explicit WatermarkPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~WatermarkPage() override;

  const std::shared_ptr<WatermarkLogic>& logic() const { return logic_; }
  AppBar* appBar() const { return bar_; }
  ConfirmSwitch* toggle() const { return switch_; }

  // The switch's new position; whether the change took effect. Closing the instructions
  // without a button (Escape) counts as cancel.
  Task<bool> onToggle(bool on);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void layoutBody();

  std::shared_ptr<WatermarkLogic> logic_;
  AppBar* bar_ = nullptr;
  QWidget* card_ = nullptr;
  ConfirmSwitch* switch_ = nullptr;
};
