#pragma once
// Views that keep their child moving for as long as they are shown, each on one repeating
// controller: a spin (loading marks), a pulse and a sway (hints that invite a tap). The
// child keeps its own size at the top left.

#include <QtCore/QMarginsF>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include "app/core/animation.h"

class ChildTransformEffect;

// Turns its child about its centre, one turn per `durationMs`, restarting at 0 each turn.
class SpinningView : public QWidget {
 public:
  // Without a curve each turn eases in and out (0.42, 0, 0.58, 1).
  SpinningView(QWidget* child, int durationMs, std::optional<Curve> curve = std::nullopt,
               QWidget* parent = nullptr);
  ~SpinningView() override;
  // The turned fraction of a whole turn (0..1).
  double turns() const;
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;

 private:
  QWidget* child_;
  std::unique_ptr<AnimationController> controller_;
  Curve curve_;
  ChildTransformEffect* effect_;
};

// Scales its child about its centre between the tween's ends: 400 ms each way, linearly.
class PulsingView : public QWidget {
 public:
  PulsingView(QWidget* child, double begin, double end, QWidget* parent = nullptr);
  ~PulsingView() override;
  double scale() const;
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;

  static constexpr int kDurationMs = 400;

 private:
  QWidget* child_;
  double begin_;
  double end_;
  std::unique_ptr<AnimationController> controller_;
  ChildTransformEffect* effect_;
};

// Lays its child out with insets that run between the tween's ends: 800 ms each way, easing
// in and out, so the child slides to and fro.
class SwayingView : public QWidget {
 public:
  SwayingView(QWidget* child, QMarginsF begin, QMarginsF end, QWidget* parent = nullptr);
  ~SwayingView() override;
  QMarginsF insets() const;
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;

  static constexpr int kDurationMs = 800;

 private:
  void place();
  QWidget* child_;
  QMarginsF begin_;
  QMarginsF end_;
  std::unique_ptr<AnimationController> controller_;
};

using LoopingAnimation = SpinningView;
using BreathingScale = PulsingView;
using BackAndForthAnimation = SwayingView;
