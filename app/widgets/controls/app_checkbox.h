#pragma once
// The app's checkbox: the standard toggle (tri-state values, toggle animation, hover, focus
// and press highlight, default colours) painted by AppCheckboxPainter with a box side and a
// mark stroke of its own (18 and 1.5 unless given).

#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/paint/check_painter.h"

class AnimationController;

struct AppCheckboxOptions {
  std::optional<double> edgeSize;
  std::optional<double> strokeWidth;
  std::optional<QColor> activeColor;
  bool tristate = false;
  bool autofocus = false;
  std::optional<double> shapeRadius;
  std::optional<CheckboxSide> side;
  bool error = false;
  // 48 x 48 when padded, else 40 x 40; plus the density's adjustment (compact on desktop).
  bool paddedTapTarget = false;
  int densityAdjustment = -8;
};

class AppCheckbox : public QWidget {
 public:
  using Options = AppCheckboxOptions;
  using OnChanged = std::function<void(std::optional<bool>)>;

  // `value` std::nullopt is the mixed state (tri-state only); a null `onChanged` disables.
  AppCheckbox(std::optional<bool> value, OnChanged onChanged, Options options = {},
              QWidget* parent = nullptr);
  AppCheckbox(std::optional<bool> value, OnChanged onChanged, QWidget* parent)
      : AppCheckbox(value, std::move(onChanged), Options{}, parent) {}
  ~AppCheckbox() override;

  // The owner's new value: animates from the shown one. The box never changes by itself.
  void setValue(std::optional<bool> value);
  std::optional<bool> value() const { return value_; }
  std::optional<bool> previousValue() const { return previous_; }
  void setOnChanged(OnChanged onChanged);
  bool isInteractive() const { return bool(onChanged_); }

  // The value a tap asks for: false -> true -> false, or false -> true -> mixed -> false.
  static std::optional<bool> nextValue(std::optional<bool> value, bool tristate);

  const AppCheckboxPainter& painter() const { return *painter_; }
  const AnimationController& position() const { return *position_; }
  QSize sizeHint() const override;

  static constexpr int kToggleMs = 200;
  static constexpr int kReactionMs = 100;
  static constexpr int kFadeMs = 50;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void toggle();
  void animateToValue();
  void syncPainter();

  std::optional<bool> value_;
  std::optional<bool> previous_;
  OnChanged onChanged_;
  Options options_;
  std::unique_ptr<AppCheckboxPainter> painter_;
  std::unique_ptr<AnimationController> position_;
  std::unique_ptr<AnimationController> reaction_;
  std::unique_ptr<AnimationController> hoverFade_;
  std::unique_ptr<AnimationController> focusFade_;
  std::optional<QPointF> pressedAt_;
};
