/*
 * Shows two pictures split at a divider, with one fraction as the shared state. The second picture
 * lies at the bottom at full size; the first sits in a left pane that is as wide as the fraction
 * says and cuts it off at the divider. Either the animation controller or a drag of the handle
 * sets the fraction, and its observer moves pane and handle. After a drag, one forward and one
 * reverse run come before the repeating sweep. The stars live in the left pane and run on their
 * own ticker.
 */
#include "app/widgets/media/sparkle_compare_view.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/animation.h"
#include "app/core/units.h"

// Eight white stars alive at a time, each staying where it appears and living up to 80
// frames; a touch pushes the stars near it away.
class SparkleField final : public QWidget {
 public:
  explicit SparkleField(QWidget* parent) : QWidget(parent), ticker_([this](qint64) { frame(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
  }

  static constexpr int kAlive = 8;
  static constexpr int kMaxLifeFrames = 80;

 protected:
  void showEvent(QShowEvent*) override {
    // The stars are made at the first show and kept over a hide, so a later show goes on with the
    // same ones.
    if (stars_.empty())
      for (int i = 0; i < kAlive; ++i) stars_.push_back(newStar());
    ticker_.start();
  }
  void hideEvent(QHideEvent*) override { ticker_.stop(); }

  void mousePressEvent(QMouseEvent* e) override { push(e->position()); }
  void mouseMoveEvent(QMouseEvent* e) override { push(e->position()); }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    constexpr double pi = std::numbers::pi;
    for (const Star& s : stars_) {
      // A life of zero would make the phase 0 / 0; frame() replaces such a star at its next tick.
      if (s.life <= 0) continue;
      // Twinkles: fades in and out over its life.
      const double phase = double(s.age) / s.life;
      QColor c(0xFF, 0xFF, 0xFF);
      // Half a sine wave: clear at age 0, opaque at age 20 of 40.
      c.setAlphaF(float(std::clamp(std::sin(pi * phase), 0.0, 1.0)));
      p.setBrush(c);
      const double R = s.size / 2;
      QPainterPath star;
      // The outline crosses itself; the default odd-even rule would leave a hole in the middle.
      star.setFillRule(Qt::WindingFill);
      for (int k = 0; k < 5; ++k) {
        // Each step turns 144 degrees, to every second corner of a pentagon. The first angle gives
        // (0, -R), the top point.
        const double a = pi + k * 0.8 * pi;
        const QPointF pt = s.at + QPointF(R * std::sin(a), R * std::cos(a));
        if (k == 0)
          star.moveTo(pt);
        else
          star.lineTo(pt);
      }
      star.closeSubpath();
      p.drawPath(star);
    }
  }

 private:
  struct Star {
    QPointF at;
    double size = 3;
    int life = 0;
    int age = 0;
  };

  Star newStar() {
    auto* rnd = QRandomGenerator::global();
    Star s;
    s.at = QPointF(rnd->bounded(std::max(1.0, double(width()))),
                   rnd->bounded(std::max(1.0, double(height()))));
    s.size = 3 + rnd->bounded(15.0);
    s.life = int(rnd->bounded(double(kMaxLifeFrames)));
    return s;
  }

  void frame() {
    for (Star& s : stars_)
      if (++s.age >= s.life) s = newStar();
    update();
  }

  // Moves the stars nearer than 40 pixels straight away from the pointer until they are 40 away:
  // one at distance 10 moves by 30.
  void push(QPointF at) {
    constexpr double reach = 40;
    for (Star& s : stars_) {
      const QPointF d = s.at - at;
      const double len = std::hypot(d.x(), d.y());
      if (len >= reach) continue;
      // A star exactly under the pointer has no direction to take, so it goes to the right.
      const QPointF dir = len > 0 ? d / len : QPointF(1, 0);
      s.at += dir * (reach - len);
    }
    update();
  }

  std::vector<Star> stars_;
  Ticker ticker_;
};

// The divider line with the round handle picture over it; takes the pan gestures.
class CompareDividerHandle final : public QWidget {
 public:
  CompareDividerHandle(SparkleCompareView* view, double lineLength)
      : QWidget(view), view_(view), lineLength_(lineLength) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeHorCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double lineW = su(4);
    const QRectF line(c.x() - lineW / 2, c.y() - lineLength_ / 2, lineW, lineLength_);
    QLinearGradient g(line.topLeft(), line.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255, 0));
    g.setColorAt(0.5, QColor(255, 255, 255));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(line, g);
    // The handle picture: a white disc with a pair of arrows.
    const double d = su(56);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(c, d / 2, d / 2);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    const double a = d * 0.16, gap = d * 0.1;
    for (int side : {-1, 1}) {
      QPainterPath arrow;
      arrow.moveTo(c.x() + side * (gap + a), c.y());
      arrow.lineTo(c.x() + side * gap, c.y() - a);
      arrow.lineTo(c.x() + side * gap, c.y() + a);
      arrow.closeSubpath();
      p.drawPath(arrow);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Global coordinates, because the handle moves with the drag and a local x would shift under
    // the pointer.
    last_ = e->globalPosition().x();
    view_->panStart();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const double x = e->globalPosition().x();
    // Passes on the step since the last event; panUpdate() adds the steps up.
    view_->panUpdate(x - last_);
    last_ = x;
  }
  void mouseReleaseEvent(QMouseEvent*) override { view_->panEnd(); }

 private:
  SparkleCompareView* view_;
  double lineLength_;
  double last_ = 0;
};

SparkleCompareView::SparkleCompareView(QWidget* firstPicture, QWidget* secondPicture,
                                       double width, double height, double dividerLength,
                                       double upper, double lower, QWidget* parent)
    : QWidget(parent),
      width_(width),
      height_(height),
      dividerLength_(dividerLength),
      upper_(upper),
      lower_(lower),
      controller_(std::make_unique<AnimationController>(kSweepMs)) {
  setFixedSize(int(std::lround(width_)), int(std::lround(height_)));
  leftPane_ = new QWidget(this);
  field_ = new SparkleField(leftPane_);
  handle_ = new CompareDividerHandle(this, dividerLength_);
  setPictures(firstPicture, secondPicture);
  // setPictures() ends by resetting the bounds to 0 and 1, so the caller's bounds are put back
  // here.
  upper_ = upper;
  lower_ = lower;

  controller_->setCurve(Curve::cubic(0.645, 0.045, 0.355, 1.0));
  controller_->onValue(this, [this] {
    // With bounds 0.2 and 0.8 a sweep value of 0.9 gives 0.8, so the divider waits at the bound.
    // std::clamp needs lower_ to be no greater than upper_.
    fraction.set(std::clamp(controller_->curvedValue(), lower_, upper_));
  });
  controller_->onStatus(this, [this](AnimationStatus) { onStatus(); });
  fraction.observe(this, [this] { layoutLayers(); });
  controller_->repeat(true);
  layoutLayers();
}

// Defined here, where AnimationController is a complete type, as the unique_ptr needs to delete
// it.
SparkleCompareView::~SparkleCompareView() = default;

void SparkleCompareView::setPictures(QWidget* firstPicture, QWidget* secondPicture) {
  // The view owns its pictures: a replaced one is deleted, and passing the same pointer again
  // keeps it. Null leaves that side empty.
  if (first_ != firstPicture) delete first_;
  if (second_ != secondPicture) delete second_;
  first_ = firstPicture;
  second_ = secondPicture;
  if (second_) {
    second_->setParent(this);
    second_->setGeometry(0, 0, int(std::lround(width_)), int(std::lround(height_)));
    second_->lower();
    second_->show();
  }
  if (first_) {
    first_->setParent(leftPane_);
    first_->setGeometry(0, 0, int(std::lround(width_)), int(std::lround(height_)));
    first_->show();
  }
  field_->setGeometry(int(std::lround(width_ * 0.1)), int(std::lround(height_ * 0.2)),
                      int(std::lround(width_ * 0.8)), int(std::lround(height_ * 0.8)));
  // A picture newly put into the pane lands above its siblings, so the stars have to go back on
  // top of it.
  field_->raise();
  handle_->raise();
  setBounds(0, 1);
}

// Takes lower before upper, the reverse of the constructor. A drag does not use these bounds.
void SparkleCompareView::setBounds(double lower, double upper) {
  lower_ = lower;
  upper_ = upper;
}

QRect SparkleCompareView::dividerHandleGeometry() const { return handle_->geometry(); }

void SparkleCompareView::layoutLayers() {
  const double f = fraction.get();
  // The picture inside keeps its full size and is clipped, not scaled: at width 300 and fraction
  // 0.25 the pane is 75 wide.
  leftPane_->setGeometry(0, 0, int(std::lround(width_ * f)), int(std::lround(height_)));
  const double handleW = su(100);
  const double handleH = std::max(dividerLength_, su(56));
  handle_->setGeometry(int(std::lround(f * width_ - handleW / 2)),
                       int(std::lround((height_ - handleH) / 2)), int(std::lround(handleW)),
                       int(std::lround(handleH)));
}

void SparkleCompareView::panStart() {
  controller_->stop();
  // This phase matches neither branch of onStatus(), so no new run starts from there while the
  // user holds the divider.
  phase_ = Phase::stopped;
  dragging_ = true;
  dragX_ = fraction.get() * width_;
}

void SparkleCompareView::panUpdate(double dx) {
  if (!dragging_) return;
  // Held to the view at each step, so a drag past the edge turns back at once: at width 300, 290
  // plus 20 gives 300, and a step of -5 then gives 295.
  dragX_ = std::clamp(dragX_ + dx, 0.0, width_);
  fraction.set(width_ > 0 ? dragX_ / width_ : 0);
}

void SparkleCompareView::panEnd() {
  if (!dragging_) return;
  dragging_ = false;
  // Finish a forward run from where the divider was let go, run back once, then sweep on.
  controller_->setValue(fraction.get());
  phase_ = Phase::forwardAfterDrag;
  controller_->forward();
  dragX_ = 0;
  onStatus();
}

void SparkleCompareView::onStatus() {
  // Also called right after a run starts: a run that had nowhere to go reports no change.
  if (controller_->isAnimating()) return;
  if (phase_ == Phase::forwardAfterDrag && controller_->isCompleted()) {
    phase_ = Phase::reverseAfterDrag;
    controller_->reverse();
    // The reverse run may have nowhere to go either; asking again then moves the phase on to the
    // sweep.
    onStatus();
  } else if (phase_ == Phase::reverseAfterDrag && controller_->isDismissed()) {
    phase_ = Phase::sweep;
    controller_->repeat(true);
  }
}
