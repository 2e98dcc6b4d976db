/*
 * Paints a horizontally centred box picture with an optional title line below it. The placement
 * runs downwards: the picture starts at the top padding, and the title rectangle is derived from
 * the picture's bottom edge. sizeHint adds up the same lengths on its own, so a change to the
 * vertical arrangement has to be made there too.
 */
#include "app/widgets/lists/empty_view.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/colors.h"

namespace {
constexpr ColorPair kEmptyTitleColor{argb(0xFF555555), argb(0xFFEEEEEE)};
double illustrationWidth() { return su(277); }
double illustrationHeight() { return su(191); }
double titleGap() { return su(83); }
}  // namespace

void paintEmptyIllustration(QPainter& p, const QRectF& box, bool dark) {
  const QColor shadow = dark ? argb(0xFF2A2A2A) : argb(0xFFF0F1F4);
  const QColor side = dark ? argb(0xFF3A3A3A) : argb(0xFFDDE1E8);
  const QColor front = dark ? argb(0xFF4A4A4A) : argb(0xFFE9ECF1);
  const QColor flap = dark ? argb(0xFF5A5A5A) : argb(0xFFF7F8FA);
  // Turns fractions of the box into painter coordinates, so the drawing stretches with the box:
  // with a left edge of 10 and a width of 200, x = 0.5 lands on 110.
  const auto at = [&box](double x, double y) {
    return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
  };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(QRectF(at(0.1, 0.84), at(0.9, 1.0)));
  const auto poly = [&p](const QColor& c, std::initializer_list<QPointF> points) {
    p.setBrush(c);
    p.drawPolygon(QPolygonF(points));
  };
  // The opening comes first, then the left and right faces, which meet at x = 0.5, then the flaps,
  // each sharing one back edge of the opening. Moving a shared corner means changing it in every
  // polygon that uses it.
  poly(side, {at(0.22, 0.38), at(0.5, 0.5), at(0.78, 0.38), at(0.5, 0.28)});
  poly(front, {at(0.22, 0.38), at(0.5, 0.5), at(0.5, 0.92), at(0.22, 0.78)});
  poly(side, {at(0.5, 0.5), at(0.78, 0.38), at(0.78, 0.78), at(0.5, 0.92)});
  poly(flap, {at(0.22, 0.38), at(0.08, 0.22), at(0.36, 0.12), at(0.5, 0.28)});
  poly(flap, {at(0.78, 0.38), at(0.92, 0.22), at(0.64, 0.12), at(0.5, 0.28)});
  p.restore();
}

EmptyView::EmptyView(std::optional<QString> title, std::optional<double> topPadding,
                     QWidget* parent)
    : QWidget(parent), title_(std::move(title)), topPadding_(topPadding.value_or(su(220))) {
  setAttribute(Qt::WA_TranslucentBackground);
}

QFont EmptyView::titleFont() const {
  QFont f = font();
  // Qt accepts only pixel sizes above zero, so a very small scale still gives 1.
  f.setPixelSize(std::max(1, int(std::lround(sp(32)))));
  return f;
}

QRectF EmptyView::illustrationRect() const {
  return QRectF((width() - illustrationWidth()) / 2, topPadding_, illustrationWidth(),
                illustrationHeight());
}

QRectF EmptyView::titleRect() const {
  if (!title_) return {};
  const QFontMetricsF m(titleFont());
  const double w = m.horizontalAdvance(*title_);
  const QRectF pic = illustrationRect();
  // A title wider than the view gets a negative left edge and overhangs both sides equally: 400 in
  // a width of 300 starts at -50.
  return QRectF((width() - w) / 2, pic.bottom() + titleGap(), w, m.height());
}

QSize EmptyView::sizeHint() const {
  double w = illustrationWidth();
  // The gap is counted even when there is no title to follow it.
  double h = topPadding_ + illustrationHeight() + titleGap();
  if (title_) {
    const QFontMetricsF m(titleFont());
    w = std::max(w, m.horizontalAdvance(*title_));
    h += m.height();
  }
  return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void EmptyView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintEmptyIllustration(p, illustrationRect(), isDarkTheme());
  if (!title_) return;
  p.setFont(titleFont());
  p.setPen(pickThemeColor(kEmptyTitleColor));
  p.drawText(titleRect(), Qt::AlignCenter | Qt::TextDontClip, *title_);
}

QWidget* buildEmptyView(std::optional<QString> title, std::optional<double> topPadding) {
  return new EmptyView(std::move(title), topPadding);
}
