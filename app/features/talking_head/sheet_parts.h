#pragma once
// What the talking-head sheets share: their rounded text buttons, the height factor of
// those buttons, and the pictures drawn inside the sheets.

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

class QPainter;

#include "app/widgets/sheets/bottom_sheet.h"

// The options of every talking-head sheet: not dismissible, not draggable, this title. Built
// outside the openers' coroutines (aggregates built inside them trip GCC 12).
MiSheetOptions fixedSheetOptions(const QString& title = QString());

// 1.5 while the application's wide layout is on, else 1.
double sheetButtonFactor();

// A rounded button with white text on one colour; dimmed and inert while disabled.
class SheetButton : public QAbstractButton {
 public:
  SheetButton(const QString& text, QColor color, double heightUnits = 88, QWidget* parent = nullptr);
  QColor color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  double heightUnits_;
};

// The sheets' own drawings, fitted into `box`.
namespace sheetart {
void microphone(QPainter& p, const QRectF& box, const QColor& color);
void check(QPainter& p, const QRectF& box, const QColor& color);
void cross(QPainter& p, const QRectF& box, const QColor& color, double width);
void playSign(QPainter& p, const QRectF& box, const QColor& color);
void pauseSign(QPainter& p, const QRectF& box, const QColor& color);
void stopSign(QPainter& p, const QRectF& box, const QColor& color);
}  // namespace sheetart
