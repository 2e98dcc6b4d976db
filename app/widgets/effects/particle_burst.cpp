/*
 * Simulates and paints a short particle burst. Each particle gets its random constants once, and
 * its position, size and opacity are then computed from the progress alone, so any progress can be
 * drawn without the ones before it. The burst widget hides its child while the progress lies
 * strictly between 0 and 1 and creates the particles on the first paint in that range. The
 * animation widget feeds it progress from a controller started after its first show.
 */
#include "app/widgets/effects/particle_burst.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/core/animation.h"
#include "app/core/clock.h"

namespace {

// splitmix64: small, seedable, and the same sequence on every platform, so a seeded burst
// always draws the same picture.
class BurstRandom {
 public:
  explicit BurstRandom(quint64 seed) : state_(seed) {}
  double next() {
    quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the upper 53 bits, as many as a double holds exactly, which gives a value from 0 up to
    // but not including 1.
    return double(z >> 11) * 0x1.0p-53;
  }

 private:
  quint64 state_;
};

constexpr quint32 kColumnColors[] = {0xFFFFA8AE, 0xFFFDEEB6, 0xFF50CDFF};

}  // namespace

void BurstParticle::update(double t) {
  // The progress ends at 1 / 1.4 = 0.71 on this scale, so particles with a small endCut are still
  // visible when the burst stops.
  double u = t / 1.4;
  if (u < delay || u > 1 - endCut) {
    opacity = 0;
    return;
  }
  // Rescales the particle's own lifetime to 0..1. With the ranges drawn below the divisor is at
  // least 1 - 0.14 - 0.4 = 0.46. For delay 0.1, endCut 0.2 and t = 0.7, u goes from 0.5 to 0.57.
  u = (u - delay) / (1 - delay - endCut);
  const double fade = u >= 0.7 ? (u - 0.7) / 0.3 : 0;
  opacity = 1 - fade;
  // Runs past 1 up to 1.4: at 1 the particle is back at its starting height, and after that it
  // falls below it.
  const double v = 1.4 * u;
  const double h = travel * v;
  x = x0 + h;
  y = y0 - curveFactor * h * h - slopeFactor * h;
  // Grows or shrinks from 3 and reaches finalSize at v = 1. The smallest finalSize, 1, still gives
  // 0.2 at v = 1.4, so the size stays positive.
  size = (finalSize - 3) * v + 3;
}

QList<BurstParticle> makeBurstParticles(const QRectF& rect, quint64 seed) {
  // The order and number of draws decide the picture for a seed. Every particle takes ten numbers,
  // including r5 when it goes unused, so adding or moving a draw changes seeded bursts.
  BurstRandom random(seed);
  const double H = rect.height();
  const QPointF centre = rect.center();
  QList<BurstParticle> particles;
  particles.reserve(100);
  for (int row = 0; row < 10; ++row) {
    for (int column = 0; column < 10; ++column) {
      BurstParticle p;
      // Ten columns over three colours give the first colour 40 particles and the others 30 each.
      const quint32 c = kColumnColors[column % 3];
      p.color = QColor::fromRgba(c);
      const double r1 = random.next(), r2 = random.next();
      p.finalSize = r1 < 0.2 ? r2 * 2 + 3 : r2 * 2 + 1;
      const double k = random.next();
      p.rise = (random.next() * 0.18 + 0.2) * H;
      const double r5 = random.next();
      if (k >= 0.2) p.rise += p.rise * 0.2 * r5;
      p.travel = H * (random.next() - 0.5) * 1.8;
      // About a fifth of the particles keep the full sideways range, three fifths get 0.6 of it
      // and the last fifth 0.3.
      if (k >= 0.2) p.travel *= k >= 0.8 ? 0.3 : 0.6;
      // A particle drawn straight up would divide by zero; it rises and falls in place.
      if (p.travel != 0) {
        // Parabola through the start and the point travel away at the same height, with its top at
        // rise. For rise 50 and travel 100 the factors are 2 and -0.02: at h = 50 the particle is
        // 50 above the start, at h = 100 level with it.
        p.slopeFactor = p.rise * 4 / p.travel;
        p.curveFactor = -p.slopeFactor / p.travel;
      }
      p.x0 = centre.x() + (random.next() - 0.5) * 20;
      p.y0 = centre.y() + (random.next() - 0.5) * 20;
      p.x = p.x0;
      p.y = p.y0;
      p.delay = random.next() * 0.14;
      p.endCut = random.next() * 0.4;
      particles << p;
    }
  }
  return particles;
}

QList<BurstParticle> makeBurstParticles(const QRectF& rect) {
  return makeBurstParticles(rect, quint64(appClock().wallMs()));
}

void paintBurstParticles(QPainter& painter, QList<BurstParticle>& particles, double progress) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  constexpr double pi = std::numbers::pi;
  for (int i = 0; i < particles.size(); ++i) {
    BurstParticle& p = particles[i];
    p.update(progress);
    if (!(p.opacity > 0)) continue;
    QColor c = p.color;
    c.setAlpha(int(c.alpha() * p.opacity));
    painter.setBrush(c);
    if (i % 2 == 0) {
      painter.drawEllipse(QPointF(p.x, p.y), p.size, p.size);
      continue;
    }
    const double R = 2 * p.size;
    // For a star, x and y are the corner of its bounding square, whereas for a dot they are the
    // centre.
    const QPointF centre(p.x + R, p.y + R);
    const auto at = [&](double a) { return centre + QPointF(R * std::sin(a), R * std::cos(a)); };
    QPainterPath star;
    star.setFillRule(Qt::WindingFill);  // the pentagram is filled solid, centre included
    // Angle pi is the upper tip, since y grows downwards. The stops differ by 1.2 pi modulo a full
    // turn, so each line skips one tip and the five lines cross as a pentagram.
    star.moveTo(at(pi));
    star.lineTo(at(2.2 * pi));
    star.lineTo(at(1.4 * pi));
    star.lineTo(at(2.6 * pi));
    star.lineTo(at(1.8 * pi));
    star.closeSubpath();
    painter.drawPath(star);
  }
  painter.restore();
}

// ---- ParticleBurst

ParticleBurst::ParticleBurst(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (child_) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
  }
}

bool ParticleBurst::isBursting() const { return progress_ && *progress_ > 0 && *progress_ < 1; }

void ParticleBurst::setProgress(double progress) {
  progress_ = progress;
  // The child is not painted while the burst runs.
  if (child_) child_->setVisible(!isBursting());
  update();
}

// Asks the child directly, because a layout ignores hidden widgets and the child is hidden during
// a burst.
QSize ParticleBurst::sizeHint() const { return child_ ? child_->sizeHint() : QSize(0, 0); }

void ParticleBurst::paintEvent(QPaintEvent*) {
  if (!isBursting()) return;
  if (!made_) {
    // Made once: later bursts, also after a resize, follow the same paths.
    const QRectF rect(0, 0, width(), 2.0 * height());
    // A seed set after this point has no effect.
    particles_ = seed_ ? makeBurstParticles(rect, *seed_) : makeBurstParticles(rect);
    made_ = true;
  }
  QPainter p(this);
  paintBurstParticles(p, particles_, *progress_);
}

// ---- ParticleBurstAnimation

ParticleBurstAnimation::ParticleBurstAnimation(QWidget* parent)
    : QWidget(parent), controller_(std::make_unique<AnimationController>(kDurationMs)) {
  auto* empty = new QWidget;
  empty->setAttribute(Qt::WA_TranslucentBackground);
  burst_ = new ParticleBurst(empty);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(burst_);
  controller_->onValue(this, [this] { burst_->setProgress(controller_->value()); });
}

// Defined here, where AnimationController is a complete type; the header just declares it, and
// unique_ptr needs the full type to delete it.
ParticleBurstAnimation::~ParticleBurstAnimation() = default;

void ParticleBurstAnimation::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Hiding and showing the widget again does not replay the burst.
  if (started_) return;
  started_ = true;
  afterNextFrame(this, [this] {
    controller_->setValue(0);
    controller_->forward();
    burst_->setProgress(controller_->value());
  });
}
