/*
 * Draws a progress ring with a caption below it. Layout and painting both take the ring's place
 * from ringRect, so the two stay aligned, and setProgress only stores a bounded value and asks for
 * a repaint.
 */
#include "app/widgets/media/own_video_ring.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kOwnRingTrack{argb(0xFFE5E6EB), argb(0xFF4A4A4A)};
constexpr ColorPair kOwnRingArc{kPrimaryColor, kPrimaryColor};
constexpr ColorPair kOwnRingText{argb(0xFF333333), argb(0xFFCCCCCC)};
constexpr double kOwnRingSu = 120;
constexpr double kOwnRingStrokeSu = 10;
constexpr double kOwnRingGapSu = 20;
constexpr double kOwnRingTextSp = 24;

}  // namespace

OwnVideoRing::OwnVideoRing(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("own_video_ring"));
  text_ = new ThemedText(tr_("aivideo_oral_create_video_uploading"), kOwnRingText, sp(kOwnRingTextSp),
                         QFont::Normal, this);
  text_->setObjectName(QStringLiteral("own_video_ring_text"));
  text_->setAlignment(Qt::AlignHCenter);
}

void OwnVideoRing::setProgress(double progress) {
  // NaN would pass through std::clamp unchanged, so non-finite values become 0 first.
  const double held = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
  if (held == progress_) return;
  progress_ = held;
  update();
}

QRect OwnVideoRing::ringRect() const {
  const int ring = suPx(kOwnRingSu);
  const int textH = text_->sizeHint().height();
  // Centres ring, gap and caption as one block. At one pixel per unit, a height of 300 and a
  // 30-pixel caption give (300 - 120 - 20 - 30) / 2 = 65; a widget too short for them starts at 0.
  const int top = std::max(0, (height() - ring - suRounded(kOwnRingGapSu) - textH) / 2);
  return QRect((width() - ring) / 2, top, ring, ring);
}

QSize OwnVideoRing::sizeHint() const {
  const int ring = suPx(kOwnRingSu);
  return QSize(std::max(ring, text_->sizeHint().width()), ring + suRounded(kOwnRingGapSu) + text_->sizeHint().height());
}

void OwnVideoRing::resizeEvent(QResizeEvent*) {
  const QRect ring = ringRect();
  // QRect::bottom() is the last row inside the ring, hence the extra 1.
  text_->setGeometry(0, ring.bottom() + 1 + suRounded(kOwnRingGapSu), width(), text_->sizeHint().height());
}

void OwnVideoRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = su(kOwnRingStrokeSu);
  // Half the stroke width on each side keeps the whole stroke within the ring's square.
  const QRectF box = QRectF(ringRect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.setPen(QPen(pickThemeColor(kOwnRingTrack), stroke));
  p.drawEllipse(box);
  if (progress_ <= 0) return;
  QPen arc(pickThemeColor(kOwnRingArc), stroke);
  // The default square cap would extend the arc beyond its true ends.
  arc.setCapStyle(Qt::FlatCap);
  p.setPen(arc);
  // Qt counts arcs in sixteenths of a degree, from three o'clock and anticlockwise. The start of
  // 90 * 16 is the top and the negative span runs clockwise: progress 0.25 gives -1440, a quarter
  // turn.
  p.drawArc(box, 90 * 16, -int(std::lround(progress_ * 360 * 16)));
}
