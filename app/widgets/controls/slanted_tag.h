#pragma once
// The slanted tag behind the timed progress bar's percentage: a parallelogram with rounded
// corners that leans to the right (its top edge is shifted right of the bottom one by
// slant x height), filled and outlined.

#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

class QPainter;

struct SlantedTagPainter {
  QColor fill;
  QColor outline = Qt::white;
  double slantFactor = 0.2;
  double cornerRadius = 3;
  double outlineWidth = 1.0;

  QPainterPath path(QSizeF size) const;
  void paint(QPainter& painter, QSizeF size) const;
  // Only colour changes repaint: the shape's numbers are fixed by the one builder.
  bool shouldRepaint(const SlantedTagPainter& old) const;
};

// A widget that paints a slanted tag over its whole rect.
class SlantedTag : public QWidget {
 public:
  explicit SlantedTag(QColor fill, QWidget* parent = nullptr);
  const SlantedTagPainter& painter() const { return painter_; }
  // Repaints only when the colours differ from the shown ones.
  void setPainter(const SlantedTagPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SlantedTagPainter painter_;
};
