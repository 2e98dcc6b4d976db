#pragma once
// The action at the right end of a creation page's app bar that opens the page's examples.

#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/paint/colors.h"

class DemoAppBarButton : public QWidget {
 public:
  // `width` in logical pixels (200 screen units when not given).
  explicit DemoAppBarButton(std::function<void()> onTap, std::optional<double> width = {},
                            std::optional<ColorPair> color = {}, QWidget* parent = nullptr);

  QString text() const { return text_; }
  QColor textColor() const { return pickThemeColor(color_); }
  // The ink well: 160 screen units wide, 10 from the right edge, centred vertically.
  QRectF inkRect() const;
  void tap();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QFont textFont() const;

  std::function<void()> onTap_;
  double width_;
  ColorPair color_;
  QString text_;
  bool hovered_ = false;
  bool pressed_ = false;
};

using AppBarDemoAction = DemoAppBarButton;
