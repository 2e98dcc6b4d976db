#pragma once
// A burst of 100 coloured dots and five-pointed stars that rise from the bottom centre of a
// box, fall back and fade, shown instead of a child while a progress runs from 0 to 1; and
// the view that plays it once over 1.2 s.

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

class AnimationController;
class QPainter;

struct BurstParticle {
  QColor color;
  double opacity = 1.0;
  double x = 0;
  double y = 0;
  double size = 3.0;
  double x0 = 0;
  double y0 = 0;
  double finalSize = 0;
  double rise = 0;
  double travel = 0;
  double slopeFactor = 0;
  double curveFactor = 0;
  double delay = 0;
  double endCut = 0;

  // Recomputes position, size and opacity for the burst progress t.
  void update(double t);
};

// The 100 particles of a burst over `rect` (twice the box's height, so its centre is the
// box's bottom centre), drawn from a generator seeded with `seed`.
QList<BurstParticle> makeBurstParticles(const QRectF& rect, quint64 seed);
// The same, seeded with the wall time in milliseconds.
QList<BurstParticle> makeBurstParticles(const QRectF& rect);
// Updates every particle for `progress` and draws it: even ones as dots, odd ones as stars.
void paintBurstParticles(QPainter& painter, QList<BurstParticle>& particles, double progress);

class ParticleBurst : public QWidget {
 public:
  // Takes `child` (may be null), shown whenever no burst runs.
  explicit ParticleBurst(QWidget* child, QWidget* parent = nullptr);
  // Stores the progress and repaints, whether or not it changed.
  void setProgress(double progress);
  std::optional<double> progress() const { return progress_; }
  bool isBursting() const;
  // The generator's seed for the particles (tests); the wall time when unset.
  void setSeed(quint64 seed) { seed_ = seed; }
  // Made on the first bursting paint and kept for the widget's life.
  const QList<BurstParticle>& particles() const { return particles_; }
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* child_;
  std::optional<double> progress_;
  std::optional<quint64> seed_;
  QList<BurstParticle> particles_;
  bool made_ = false;
};

// Plays a ParticleBurst once, linearly over 1.2 s, from the frame after it is first shown.
class ParticleBurstAnimation : public QWidget {
 public:
  explicit ParticleBurstAnimation(QWidget* parent = nullptr);
  ~ParticleBurstAnimation() override;
  ParticleBurst* burst() const { return burst_; }
  const AnimationController& controller() const { return *controller_; }

  static constexpr int kDurationMs = 1200;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<AnimationController> controller_;
  ParticleBurst* burst_;
  bool started_ = false;
};

using EntranceAnimation = ParticleBurstAnimation;
