#pragma once
// An on/off switch that flips at once when tapped and flips back unless its owner's
// asynchronous answer confirms the change.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/task.h"

class AnimationController;

class ConfirmSwitch : public QWidget {
 public:
  // Receives the new state (1 on, 0 off); answers whether the change stands.
  using OnChanged = std::function<Task<bool>(int checked)>;

  ConfirmSwitch(bool value, OnChanged onChanged, QWidget* parent = nullptr);
  ~ConfirmSwitch() override;

  int checked() const { return checked_; }
  // The knob's left offset inside the track's padding: 0 off, 16 on, animated over 100 ms.
  double knobOffset() const;
  // The tap: flips, asks the owner, flips back on any answer but true.
  void tap();
  // The owner's value (a state it mirrors changed): slides there without asking the owner.
  void setValue(bool value);

  static constexpr int kTrackWidth = 40;
  static constexpr int kTrackHeight = 24;
  static constexpr int kKnobSize = 16;
  static constexpr int kSlideMs = 100;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend Task<> confirmSwitchChange(QPointer<ConfirmSwitch>, OnChanged, int);
  void setChecked(int checked);

  int checked_;
  OnChanged onChanged_;
  std::unique_ptr<AnimationController> knob_;
};

using OnOffSwitch = ConfirmSwitch;
using MiniSwitch = ConfirmSwitch;
