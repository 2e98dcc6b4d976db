/*
 * Builds the turning mark and the content width that detail pages share. The ring class paints one
 * still picture, a ring with a glowing dot at its top; the movement comes from SpinningView, which
 * turns that whole widget at a steady rate. Both width functions end in the same subtraction.
 */
#include "app/widgets/animation/creating_animation.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/animation/looping_animations.h"

namespace {

constexpr ColorPair kRingColor{argb(0xFFDDDDDD), argb(0xFF444444)};

class CreatingRing final : public QWidget {
 public:
  explicit CreatingRing(double size) : size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = int(std::ceil(size_));
    setFixedSize(side, side);
  }
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 100 the stroke is 6 and the glow 13.2, leaving a radius of 36.8, so the dot's glow
    // ends on the box's edge. Below a size of about 33 the stroke stays at 2.
    const double stroke = std::max(2.0, size_ * 0.06);
    const double glow = stroke * 2.2;
    // The ring sits inside the box with room for the dot's glow.
    const double r = size_ / 2 - glow;
    const QPointF c(width() / 2.0, height() / 2.0);
    p.setPen(QPen(pickThemeColor(kRingColor), stroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    const QPointF dot(c.x(), c.y() - r);
    QRadialGradient halo(dot, glow);
    QColor blue = kPrimaryColor;
    halo.setColorAt(0, blue);
    // Only the alpha drops, so the halo fades out within the same blue.
    blue.setAlpha(0);
    halo.setColorAt(1, blue);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(dot, glow, glow);
    p.setBrush(kPrimaryColor);
    p.drawEllipse(dot, stroke * 0.9, stroke * 0.9);
  }

 private:
  double size_;
};

}  // namespace

QWidget* buildCreatingAnimation(double size) {
  return new SpinningView(new CreatingRing(size), kCreatingTurnMs, Curve::linear());
}

double detailContentWidth(double windowWidth) { return windowWidth - su(80); }

double detailContentWidth(const QWidget* anyWidgetInWindow) {
  // Without a widget, the primary screen's available width stands in for the window's.
  if (anyWidgetInWindow) return detailContentWidth(anyWidgetInWindow->window()->width());
  const QScreen* screen = QGuiApplication::primaryScreen();
  return detailContentWidth(screen ? screen->availableGeometry().width() : 0);
}
