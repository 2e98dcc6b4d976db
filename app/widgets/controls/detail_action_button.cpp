/*
 * Sizes and paints a button in one of two layouts, chosen once by the icon given to the
 * constructor: a large centred title, or an icon with a small title beneath it. The title lives in
 * the base button's text, so sizeHint and paintEvent both read it back through text(). Both also
 * pick the font size by the same test on the icon, so a size changed in one has to be changed in
 * the other.
 */
#include "app/widgets/controls/detail_action_button.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

#include "app/core/units.h"
#include "app/paint/pixel_font.h"


DetailActionButton::DetailActionButton(const QString& title, ColorPair fill, ColorPair titleColor,
                                       Icon icon, QWidget* parent)
    : QAbstractButton(parent), fill_(fill), titleColor_(titleColor), icon_(icon) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
}

void DetailActionButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

QSize DetailActionButton::sizeHint() const {
  const QFont f = pixelFont(sp(icon_ == Icon::none ? 30 : 22), QFont::DemiBold);
  const int advance = QFontMetrics(f).horizontalAdvance(text());
  // Without an icon the width is 200 units whatever the title's length; with one it grows from 130
  // units, leaving 24 units beside the title.
  const int w = icon_ == Icon::none ? int(su(200)) : std::max(int(su(130)), advance + int(su(24)));
  return QSize(w, int(su(96)));
}

void DetailActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The opacity holds for everything painted below, so fill, icon and title fade together.
  p.setOpacity(active_ ? 1.0 : 0.6);
  const QRectF box = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(fill_));
  p.drawRoundedRect(box, su(16), su(16));
  const QColor titleColor = pickThemeColor(titleColor_);
  if (icon_ == Icon::none) {
    p.setPen(titleColor);
    p.setFont(pixelFont(sp(30), QFont::DemiBold));
    p.drawText(box, Qt::AlignCenter, text());
    return;
  }
  // An icon over a small title.
  const double d = su(36);
  const QRectF iconBox((box.width() - d) / 2, box.height() * 0.16, d, d);
  QPen pen(titleColor, std::max(1.5, su(3)));
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (icon_ == Icon::video) {
    p.drawRoundedRect(iconBox, d * 0.2, d * 0.2);
    QPainterPath play;
    const QPointF c = iconBox.center();
    play.moveTo(c.x() - d * 0.14, c.y() - d * 0.2);
    play.lineTo(c.x() + d * 0.2, c.y());
    play.lineTo(c.x() - d * 0.14, c.y() + d * 0.2);
    play.closeSubpath();
    p.setBrush(titleColor);
    p.drawPath(play);
  } else {
    p.drawRoundedRect(iconBox, d * 0.2, d * 0.2);
    p.setFont(pixelFont(d * 0.5, QFont::Bold));
    p.drawText(iconBox, Qt::AlignCenter, QStringLiteral("HD"));
  }
  p.setPen(titleColor);
  p.setFont(pixelFont(sp(22), QFont::DemiBold));
  // The title gets the room left under the icon, starting 4 units below it.
  p.drawText(QRectF(0, iconBox.bottom() + su(4), box.width(), box.bottom() - iconBox.bottom() - su(4)),
             Qt::AlignHCenter | Qt::AlignTop, text());
}

