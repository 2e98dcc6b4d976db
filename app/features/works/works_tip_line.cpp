/*
 * Turns a list's tip into coloured pieces and paints them side by side on one line. setTips stores
 * the pieces and decides visibility, sizeHint reserves the height, and paintEvent walks the pieces
 * from left to right. The hint and the painting both derive from textFont, so they follow the
 * screen scale together.
 */
#include "app/features/works/works_tip_line.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/hex_color.h"
#include "app/core/text_cut.h"
#include "app/core/units.h"

namespace works_tips {

QList<TipPiece> tipPieces(const ListTips& tips) {
  QList<TipPiece> pieces;
  if (tips.content.isEmpty()) return pieces;
  const QColor valueColor = tryHexToColor(tips.value_color).value_or(kTipGrey);
  // The tip is one line: a text the back end sends is cut before it is split and measured.
  for (const QString& piece : shownText(tips.content).split(u'#')) {
    // "Left: #value# today" gives "Left: ", the tip's value and " today"; a piece such as "values"
    // stays as plain grey text.
    if (piece == QLatin1String("value"))
      pieces.append({shownText(tips.value), valueColor});
    else
      pieces.append({piece, kTipGrey});
  }
  return pieces;
}

TipLine::TipLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("works_tip_line"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Its hint is in screen units: the layout asks again at a new scale.
  Units::observe(this, [this] {
    updateGeometry();
    update();
  });
}

QFont TipLine::textFont() const {
  QFont f;
  // Qt accepts only pixel sizes above zero, hence the floor of 1 at very small scales.
  f.setPixelSize(std::max(1, int(std::lround(sp(24)))));
  return f;
}

void TipLine::setTips(const ListTips& tips) {
  QList<TipPiece> pieces = tipPieces(tips);
  setVisible(!pieces.isEmpty());
  if (pieces == pieces_) return;
  pieces_ = std::move(pieces);
  updateGeometry();
  update();
}

QSize TipLine::sizeHint() const {
  // The 20 extra units are the 10 that paintEvent leaves above the line and as many below.
  const double lineHeight = QFontMetricsF(textFont()).height() * 1.5;
  return QSize(int(su(690)), int(std::ceil(lineHeight + su(20))));
}

void TipLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFont f = textFont();
  p.setFont(f);
  const QFontMetricsF fm(f);
  double x = su(30);
  const QRectF line(0, su(10), width(), fm.height() * 1.5);
  for (const TipPiece& piece : pieces_) {
    p.setPen(piece.color);
    const double w = fm.horizontalAdvance(piece.text);
    // The box is one pixel wider than the text against rounding, but x advances by the bare width
    // so no gaps build up.
    p.drawText(QRectF(x, line.top(), w + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
               piece.text);
    x += w;
  }
}

}  // namespace works_tips
