#pragma once
// The frosted panel: what lies behind it (its ancestors and the siblings stacked under it)
// is grabbed, blurred with a Gaussian of the given sigma and tinted, under the panel's child.
// The glass-like bars and cards of the detail, create-home, storyboard and tools screens.

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "app/paint/colors.h"

struct FrostedPanelOptions {
  double blur = 10;                    // sigma, the same on both axes
  QColor tint = argb(0x42000000);      // laid over the blurred background, under the child
  double radius = 0;                   // corners of the clip and of the tint (hard edge)
};

// What lies behind `widget`, as its own size at its device pixel ratio: the window and every
// ancestor painted without children, plus the siblings under each step of the way.
QImage grabBehind(QWidget* widget);
// A Gaussian blur of `image` (approximated by three box passes, on a smaller copy for a large
// sigma); `image` itself for a sigma of zero or less.
QImage gaussianBlur(const QImage& image, double sigma);

class FrostedPanel : public QWidget {
 public:
  explicit FrostedPanel(FrostedPanelOptions options = {}, QWidget* child = nullptr,
                        QWidget* parent = nullptr);

  // The content drawn on the panel, filling it (the panel takes it).
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }
  void setBlur(double sigma);
  void setTint(const QColor& tint);
  void setRadius(double radius);
  const FrostedPanelOptions& options() const { return options_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  FrostedPanelOptions options_;
  QWidget* child_ = nullptr;
};
