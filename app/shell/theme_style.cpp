/*
 * Paints scroll bars itself and passes the other complex controls on to the wrapped style. The
 * drawing asks subControlRect for the parts' rectangles, so layout and hit testing stay with the
 * base style while the colours are picked anew at each paint. installThemeStyle puts the wrapper
 * in place once for the whole application.
 */
#include "app/shell/theme_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <algorithm>

#include "app/paint/colors.h"

namespace {

// The arrow of a line button: a small chevron pointing away from the bar's middle.
void drawScrollArrow(QPainter& p, const QRectF& box, Qt::ArrowType direction, const QColor& color) {
  // A bar without line buttons can yield an empty or tiny rectangle, in which no chevron would be
  // legible.
  if (box.width() < 4 || box.height() < 4) return;
  // s is half the chevron's width, and its height is s as well. A 16 px box gives s = 3.52: an
  // arrow about 7 wide and 3.5 high, with a pen of about 1.4.
  const double s = std::min(box.width(), box.height()) * 0.22;
  const QPointF c = box.center();
  QPainterPath path;
  switch (direction) {
    case Qt::UpArrow:
      path.moveTo(c.x() - s, c.y() + s / 2), path.lineTo(c.x(), c.y() - s / 2), path.lineTo(c.x() + s, c.y() + s / 2);
      break;
    case Qt::DownArrow:
      path.moveTo(c.x() - s, c.y() - s / 2), path.lineTo(c.x(), c.y() + s / 2), path.lineTo(c.x() + s, c.y() - s / 2);
      break;
    case Qt::LeftArrow:
      path.moveTo(c.x() + s / 2, c.y() - s), path.lineTo(c.x() - s / 2, c.y()), path.lineTo(c.x() + s / 2, c.y() + s);
      break;
    default:
      path.moveTo(c.x() - s / 2, c.y() - s), path.lineTo(c.x() + s / 2, c.y()), path.lineTo(c.x() - s / 2, c.y() + s);
      break;
  }
  p.setPen(QPen(color, std::max(1.0, s / 2.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

}  // namespace

ThemeStyle::ThemeStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const {
  // The cast gives null for an option of another type, so a scroll bar call with an unsuitable
  // option also goes to the base style.
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const bool horizontal = bar->orientation == Qt::Horizontal;
  // Pressing counts as active whichever part is held, while hovering counts only over the handle
  // itself.
  const bool active = bar->state & State_Sunken || (bar->state & State_MouseOver && bar->activeSubControls & SC_ScrollBarSlider);
  // A bar over a dark fill in either theme (code blocks) takes the dark theme's colours.
  const bool onDark = widget && widget->property(kScrollBarOnDark).toBool();
  const auto pick = [onDark](const ColorPair& pair) { return pickThemeColor(pair, onDark); };
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(bar->rect, pick(colorScrollBarTrack));
  const QColor handle = pick(active ? colorScrollBarHandleActive : colorScrollBarHandle);
  const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
  // With maximum equal to minimum there is nothing to scroll, so the track stays without a handle.
  if (bar->subControls & SC_ScrollBarSlider && slider.isValid() && bar->maximum > bar->minimum) {
    // A rounded handle a little inside the track, half as thick as the bar at rest.
    const double thick = (horizontal ? slider.height() : slider.width()) * 0.5;
    QRectF r(slider);
    // A horizontal slider 16 high has thick = 8: 4 come off the top and the bottom and 1 off each
    // end. The corner radius of thick / 2 then makes the ends full half circles.
    if (horizontal)
      r.adjust(1, (r.height() - thick) / 2, -1, -(r.height() - thick) / 2);
    else
      r.adjust((r.width() - thick) / 2, 1, -(r.width() - thick) / 2, -1);
    painter->setPen(Qt::NoPen);
    painter->setBrush(handle);
    painter->drawRoundedRect(r, thick / 2, thick / 2);
  }
  // The arrows take the active colour at all times, independent of hover and press.
  const QColor arrow = pick(colorScrollBarHandleActive);
  if (bar->subControls & SC_ScrollBarSubLine)
    drawScrollArrow(*painter, subControlRect(CC_ScrollBar, bar, SC_ScrollBarSubLine, widget),
                    horizontal ? Qt::LeftArrow : Qt::UpArrow, arrow);
  if (bar->subControls & SC_ScrollBarAddLine)
    drawScrollArrow(*painter, subControlRect(CC_ScrollBar, bar, SC_ScrollBarAddLine, widget),
                    horizontal ? Qt::RightArrow : Qt::DownArrow, arrow);
  // Undoes the antialiasing hint, pen and brush, since the painter belongs to the caller.
  painter->restore();
}

void installThemeStyle() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The cast recognises an earlier install; without it each call would wrap the wrapper again.
  if (!app || dynamic_cast<ThemeStyle*>(QApplication::style())) return;
  // The base is passed by name, not by pointer: QApplication deletes the style it replaces, and a
  // proxy holding that object would be left dangling. The application owns the new style.
  QApplication::setStyle(new ThemeStyle(QApplication::style()->name()));
}
