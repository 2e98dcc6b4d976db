/*
 * Draws the shared look of the talking-head sheets: a pill-shaped text button and a set of small
 * pictures painted straight from vector shapes. The button takes its height and its text size from
 * one layout factor, which is looked up again on every size query and every paint, so a change of
 * layout needs no stored state here. The pictures keep nothing between calls: each scales itself
 * to the shorter side of its box, centres there, and gives the painter back as it found it.
 */
#include "app/features/talking_head/sheet_parts.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/shell/app_logic.h"

MiSheetOptions fixedSheetOptions(const QString& title) {
  MiSheetOptions o;
  o.title = title;
  o.dismissible = false;
  o.draggable = false;
  return o;
}

// Without a registered AppLogic the factor is 1, so a button can be measured and painted before
// the shell exists.
double sheetButtonFactor() {
  auto app = registry().tryFind<AppLogic>();
  return app && app->state.isWideLayout ? 1.5 : 1.0;
}

SheetButton::SheetButton(const QString& text, QColor color, double heightUnits, QWidget* parent)
    : QAbstractButton(parent), color_(color), heightUnits_(heightUnits) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

// The width hint ignores the text. The height is scaled before rounding and is at least 1 pixel,
// so a tiny scale can't give an empty button.
QSize SheetButton::sizeHint() const {
  return QSize(suRounded(240), std::max(1, int(std::lround(su(heightUnits_) * sheetButtonFactor()))));
}

void SheetButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Set before any drawing, so the pill and its text fade together.
  p.setOpacity(isEnabled() ? 1.0 : 0.3);
  const QRectF r = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  QFont f = font();
  // The text grows less than the button: in the wide layout the height takes the full 1.5, the
  // font stops at 1.25. A pixel size must be above zero, hence the lower bound of 1.
  f.setPixelSize(std::max(1, int(std::lround(sp(30) * std::min(1.25, sheetButtonFactor())))));
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, text());
}

namespace sheetart {

void microphone(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const QRectF capsule(c.x() - s * 0.16, c.y() - s * 0.42, s * 0.32, s * 0.56);
  p.drawRoundedRect(capsule, s * 0.16, s * 0.16);
  QPen pen(color, s * 0.07, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF arc(c.x() - s * 0.28, c.y() - s * 0.30, s * 0.56, s * 0.56);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from 200 to
  // 340 degrees is the lower bowl around the capsule.
  p.drawArc(arc, 200 * 16, 140 * 16);
  // The stem starts at 0.26, the lowest point of the bowl (-0.30 + 0.56), so the two strokes meet.
  p.drawLine(QPointF(c.x(), c.y() + s * 0.26), QPointF(c.x(), c.y() + s * 0.42));
  p.drawLine(QPointF(c.x() - s * 0.16, c.y() + s * 0.42), QPointF(c.x() + s * 0.16, c.y() + s * 0.42));
  p.restore();
}

void check(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath path;
  path.moveTo(c.x() - s * 0.3, c.y());
  path.lineTo(c.x() - s * 0.08, c.y() + s * 0.22);
  path.lineTo(c.x() + s * 0.32, c.y() - s * 0.2);
  p.drawPath(path);
  p.restore();
}

void cross(QPainter& p, const QRectF& box, const QColor& color, double width) {
  // Half the shorter side, so each arm reaches 0.3 of it from the centre: 30 pixels in a box of
  // 100. The stroke width is the caller's and doesn't scale with the box.
  const double s = std::min(box.width(), box.height()) * 0.5;
  const QPointF c = box.center();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(c.x() - s * 0.6, c.y() - s * 0.6), QPointF(c.x() + s * 0.6, c.y() + s * 0.6));
  p.drawLine(QPointF(c.x() + s * 0.6, c.y() - s * 0.6), QPointF(c.x() - s * 0.6, c.y() + s * 0.6));
  p.restore();
}

void playSign(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  QPainterPath path;
  path.moveTo(c.x() - s * 0.3, c.y() - s * 0.4);
  path.lineTo(c.x() + s * 0.4, c.y());
  path.lineTo(c.x() - s * 0.3, c.y() + s * 0.4);
  path.closeSubpath();
  p.drawPath(path);
  p.restore();
}

void pauseSign(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The bars span -0.32 to -0.10 and 0.10 to 0.32, mirrored about the centre with a gap of 0.2.
  p.drawRoundedRect(QRectF(c.x() - s * 0.32, c.y() - s * 0.4, s * 0.22, s * 0.8), s * 0.05, s * 0.05);
  p.drawRoundedRect(QRectF(c.x() + s * 0.1, c.y() - s * 0.4, s * 0.22, s * 0.8), s * 0.05, s * 0.05);
  p.restore();
}

void stopSign(QPainter& p, const QRectF& box, const QColor& color) {
  const double s = std::min(box.width(), box.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(box.center(), s / 2, s / 2);
  // The inner square is white whatever `color` is, so a white disc would hide it.
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(box.center().x() - s * 0.17, box.center().y() - s * 0.17, s * 0.34, s * 0.34), s * 0.06,
                    s * 0.06);
  p.restore();
}

}  // namespace sheetart
