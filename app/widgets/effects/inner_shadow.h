#pragma once
// Paints a child and then a blurred, tinted shadow along the child's inner edges, offset by
// (dx, dy): the child's shifted copy is turned into its colour-filled complement, blurred and
// kept only where the child is opaque.

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

// The shadow layer for a picture of the child (premultiplied), already cut to where the
// child is opaque; draw it over the child.
QImage innerShadowLayer(const QImage& child, const QColor& color, double blur, QPointF offset);
// A Gaussian blur of a premultiplied picture, the same sigma on both axes; outside the
// picture counts as transparent.
QImage gaussianBlurred(const QImage& image, double sigma);

class InnerShadow : public QWidget {
 public:
  InnerShadow(QWidget* child, double blur, const QColor& color, QPointF offset,
              QWidget* parent = nullptr);
  // Each stores its value and repaints.
  void setColor(const QColor& color);
  void setBlur(double blur);
  void setOffset(QPointF offset);
  QColor color() const { return color_; }
  double blur() const { return blur_; }
  QPointF offset() const { return offset_; }
  QWidget* child() const { return child_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class InnerShadowOverlay;
  void restyle();

  QWidget* child_;
  QWidget* overlay_ = nullptr;
  double blur_;
  QColor color_;
  QPointF offset_;
};
