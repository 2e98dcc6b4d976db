/*
 * Places a row of tab widgets in one host by an animated position: tab i sits at (i - position)
 * host widths, and a value or status change of the animation lays the row out again.
 */
#include "app/widgets/lists/tab_slider.h"

#include <QtWidgets/QWidget>
#include <cmath>

#include "app/core/animation.h"

TabSlider::TabSlider(QWidget* host, int count, int durationMs, int opening,
                     std::function<QWidget*(int)> tabAt)
    : host_(host),
      count_(count),
      durationMs_(durationMs),
      shown_(opening),
      tabAt_(std::move(tabAt)),
      slide_(std::make_unique<AnimationController>(durationMs)) {
  // A single tab still gets the range 0 to 1, so the bounds do not collapse to a point.
  slide_->setBounds(0, count > 1 ? count - 1 : 1);
  slide_->setValue(opening);
  slide_->onValue(lifetime_, [this] { place(); });
  slide_->onStatus(lifetime_, [this](AnimationStatus) { place(); });
}

TabSlider::~TabSlider() = default;

void TabSlider::show(int index) {
  shown_ = index;
  if (slide_->value() == index) {
    slide_->stop();
    place();
    return;
  }
  slide_->animateTo(index, durationMs_, Curve::cubic(0.25, 0.1, 0.25, 1.0));
  place();
}

void TabSlider::jumpTo(int index) {
  shown_ = index;
  slide_->setValue(index);
  place();
}

double TabSlider::position() const { return slide_->value(); }

void TabSlider::place() {
  if (!host_) return;
  const double pos = slide_->value();
  const int w = host_->width(), h = host_->height();
  for (int i = 0; i < count_; ++i) {
    QWidget* tab = tabAt_(i);
    if (!tab) continue;
    const double off = i - pos;
    tab->setGeometry(int(std::lround(off * w)), 0, w, h);
    // At position 0.25 in a 400 pixel host, tab 0 sits at -100 and tab 1 at 300; both show only
    // during a slide.
    tab->setVisible(i == shown_ || (slide_->isAnimating() && std::abs(off) < 1));
  }
}
