/*
 * Turns a list of sound levels into white bars mirrored about the widget's centre. setLevels
 * stores the list and asks for a repaint; paintEvent then passes the current size to the painter,
 * which computes the bars afresh. follow feeds setLevels once at the start and again on
 * notifications.
 */
#include "app/widgets/media/voice_level_bars.h"

#include <QtGui/QPainter>

namespace {
constexpr double kBarWidth = 2;
constexpr double kBarRadius = 2;
constexpr double kBarStep = 4;
}  // namespace

QList<QRectF> VoiceLevelPainter::barRects(QSizeF size, const QList<double>& levels) {
  const QPointF c(size.width() / 2, size.height() / 2);
  const auto level = [&levels](int i) { return i < levels.size() - 1 ? levels[i] : 0.0; };
  const auto bar = [&c](double centreX, double height) {
    return QRectF(centreX - kBarWidth / 2, c.y() - height / 2, kBarWidth, height);
  };
  QList<QRectF> rects;
  rects.reserve(13);
  rects << bar(c.x(), (level(5) * 4 + 1) * 4);
  // A missing level counts as 0 and leaves a bar 4 high; 0.5 gives (0.5 * 3 + 1) * 4 = 10. At i =
  // 0 both bars fall on the centre, so 13 rectangles fill 11 places.
  for (int i = 0; i <= 5; ++i) {
    const double h = (level(i) * 3 + 1) * 4;
    rects << bar(c.x() + kBarStep * i, h) << bar(c.x() - kBarStep * i, h);
  }
  return rects;
}

void VoiceLevelPainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
  for (const QRectF& r : barRects(size, levels)) painter.drawRoundedRect(r, kBarRadius, kBarRadius);
  painter.restore();
}

VoiceLevelBars::VoiceLevelBars(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void VoiceLevelBars::setLevels(const QList<double>& levels) {
  painter_.levels = levels;
  update();
}

void VoiceLevelBars::follow(Obs<QList<double>>& holder) {
  setLevels(holder.get());
  holder.observe(this, [this, &holder] { setLevels(holder.get()); });
}

void VoiceLevelBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  painter_.paint(p, size());
}
