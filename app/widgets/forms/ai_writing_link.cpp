/*
 * Draws a tappable line of text with a spark before it, both filled from one gradient that spans
 * the widget, so the colour runs on from the spark into the text. Measuring and painting share
 * textFont(), which keeps the width right.
 */
#include "app/widgets/forms/ai_writing_link.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/paint/pixel_font.h"

namespace {
constexpr QColor kLinkFrom = argb(0xFF1973F9);
constexpr QColor kLinkTo = argb(0xFF5EB1FF);
}  // namespace

AiWritingLink::AiWritingLink(const QString& text, Spacing spacing, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), text_(text + QStringLiteral(" >")), spacing_(spacing), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
}

QSize AiWritingLink::sizeHint() const {
  // With the default spacing the text starts at 36 and the link is 40 wider than the text, which
  // leaves 4 units after it.
  return {QFontMetrics(textFont()).horizontalAdvance(text_) + suRounded(spacing_.extraWidth), suRounded(44)};
}

void AiWritingLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = su(28);
  const QPointF c(s / 2, height() / 2.0);
  QPainterPath spark;
  // All four curves use the centre as control point, which bends the sides inwards between the
  // tips.
  spark.moveTo(c.x(), c.y() - s / 2);
  spark.quadTo(c.x(), c.y(), c.x() + s / 2, c.y());
  spark.quadTo(c.x(), c.y(), c.x(), c.y() + s / 2);
  spark.quadTo(c.x(), c.y(), c.x() - s / 2, c.y());
  spark.quadTo(c.x(), c.y(), c.x(), c.y() - s / 2);
  QLinearGradient g(0, 0, width(), 0);
  g.setColorAt(0, kLinkFrom);
  g.setColorAt(1, kLinkTo);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(spark);
  p.setFont(textFont());
  p.setPen(QPen(QBrush(g), 1));
  const double start = su(spacing_.textStart);
  p.drawText(QRectF(start, 0, width() - start, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

// An ignored press would go on to the parent, and the release would then not arrive here.
void AiWritingLink::mousePressEvent(QMouseEvent* e) { e->accept(); }

void AiWritingLink::mouseReleaseEvent(QMouseEvent* e) {
  if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

QFont AiWritingLink::textFont() const { return pixelFont(font(), sp(26)); }
