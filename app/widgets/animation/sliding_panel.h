#pragma once
// A panel that shows its child by growing open while the child slides up from two
// child-heights below into place (200 ms), and hides it the reverse way. Hidden at start.

#include <QtWidgets/QWidget>
#include <memory>

class AnimationController;

class AnimatedPanel : public QWidget {
 public:
  explicit AnimatedPanel(QWidget* child, QWidget* parent = nullptr);
  ~AnimatedPanel() override;

  // Shows the panel (runs forward).
  void start();
  // Hides the panel (runs in reverse).
  void replay();

  QWidget* child() const { return child_; }
  const AnimationController& controller() const { return *controller_; }
  // The child's top inside the panel: the centred size window plus the slide.
  double childTop() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr int kDurationMs = 200;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  double childHeight() const;
  void relayout();

  QWidget* child_;
  std::unique_ptr<AnimationController> controller_;
};
