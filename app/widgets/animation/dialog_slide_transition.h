#pragma once
// The entrance and exit of the app's centred dialogs: over the dialog's animation, curved,
// the child slides up from eight tenths of its own height below its place and fades in; the
// close runs the same backwards. The child's geometry moves, so hit tests follow the shift.
//
//   auto* slide = new DialogSlideTransition(animation, panel);   // animation runs 0 -> 1

#include <QtCore/QPointF>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/core/animation.h"
#include "app/core/lifetime.h"

class QGraphicsOpacityEffect;

class DialogSlideTransition : public QWidget {
 public:
  static constexpr double kStartShift = 0.8;  // of the child's height

  DialogSlideTransition(std::shared_ptr<AnimationController> animation, QWidget* child,
                        QWidget* parent = nullptr);
  ~DialogSlideTransition() override;

  // The curve of both directions.
  static Curve curve();
  // The shift, as a fraction of the child's size, and the opacity at animation value `t`.
  static QPointF offsetAt(double t);
  static double opacityAt(double t);

  QWidget* child() const { return child_; }
  const std::shared_ptr<AnimationController>& animation() const { return animation_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  std::shared_ptr<AnimationController> animation_;
  QWidget* child_;
  QGraphicsOpacityEffect* opacity_;
  Lifetime lifetime_;
};
