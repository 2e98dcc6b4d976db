/*
 * Draws two kinds of option switch whose highlight slides by index times item width. A tap or a
 * call stores the index, starts the animation and, except in setIndex, reports the index last;
 * each animation value triggers a repaint that reads the offset back. Sizes are kept in design
 * units and turned into pixels by applyScale, which has to run before the first slide and again on
 * every scale change. The highlight is placed by index_ while the selected label is found by
 * SwitchOption::index, so an option's index must equal its place in the row for the two to meet.
 */
#include "app/widgets/controls/toggle_switch.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/units.h"
#include "app/paint/colors.h"

namespace {


void hideKeyboard() {
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->hide();
}

QFont sized(QFont f, double designPx, QFont::Weight weight) {
  // QFont accepts only pixel sizes above 0, hence the lower limit.
  f.setPixelSize(std::max(1, int(std::lround(sp(designPx)))));
  f.setWeight(weight);
  return f;
}

// The box's width shared evenly round the options ("space around").
QList<QRectF> spreadAround(const QRectF& box, int count, double itemWidth, double itemHeight) {
  QList<QRectF> rects;
  // Also keeps the division below from meeting a count of 0.
  if (count <= 0) return rects;
  // Half a gap goes at each end: two items of 160 in a box of 340 get a gap of 10 and start at 5
  // and 175. When the items don't fit, the gap stays 0 and the row runs past the right edge
  // instead of overlapping.
  const double gap = std::max(0.0, (box.width() - count * itemWidth) / count);
  const double top = box.top() + (box.height() - itemHeight) / 2;
  for (int i = 0; i < count; ++i)
    rects << QRectF(box.left() + gap / 2 + i * (itemWidth + gap), top, itemWidth, itemHeight);
  return rects;
}

}  // namespace

// ---- ToggleSwitch

ToggleSwitch::ToggleSwitch(int initialIndex, OnChange onChange, QList<SwitchOption> options,
                           std::optional<double> itemWidth, std::optional<double> height,
                           std::optional<double> radius, QWidget* parent)
    : QWidget(parent),
      index_(initialIndex),
      onChange_(std::move(onChange)),
      options_(std::move(options)),
      itemUnits_(itemWidth ? *itemWidth / su(1) : 160),
      heightUnits_(height ? *height / su(1) : 78),
      radiusUnits_(radius ? *radius / su(1) : heightUnits_),
      knob_(std::make_unique<AnimationController>(kSlideMs)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  // itemWidth_ is 0 until this has run, and the slide below needs it for its target.
  applyScale();
  knob_->onValue(this, [this] { update(); });
  // The first build slides the knob in from the left.
  slideTo(index_);
  // A switch laid out before the window grew would cut its labels.
  Units::observe(this, [this] {
    applyScale();
    // A running slide aims at an offset in the old pixels, so it is stopped and the knob put
    // straight at its place in the new scale.
    knob_->stop();
    knob_->setValue(index_ * itemWidth_);
    updateGeometry();
    update();
  });
}

void ToggleSwitch::applyScale() {
  itemWidth_ = su(itemUnits_);
  height_ = su(heightUnits_);
  knobHeight_ = height_ - 4;
  // By default this equals the full height; Qt limits a corner radius to half the side, which
  // gives round ends.
  outerRadius_ = su(radiusUnits_);
  knobRadius_ = std::max(0.0, outerRadius_ - 2);
  // Room for two items, whatever the number of options, plus 2 px of padding at each end. With 160
  // px items the width is 324, and the knob at index 1 spans 162 to 322.
  setFixedSize(int(std::lround((itemWidth_ + 2) * 2)), int(std::lround(height_)));
  // The animated value is a pixel offset, not a fraction, so its range spans the whole row. The
  // lower limits keep the range from being empty without options or width.
  knob_->setBounds(0, std::max(1.0, itemWidth_ * std::max<qsizetype>(1, options_.size())));
}

ToggleSwitch::~ToggleSwitch() = default;

void ToggleSwitch::slideTo(int index) {
  knob_->animateTo(index * itemWidth_, kSlideMs, Curve::linear());
  update();
}

double ToggleSwitch::knobOffset() const { return knob_->value(); }

QRectF ToggleSwitch::knobRect() const {
  return QRectF(2 + knobOffset(), (height() - knobHeight_) / 2, itemWidth_, knobHeight_);
}

void ToggleSwitch::switchTo(int index) {
  index_ = index;
  slideTo(index_);
  if (onChange_) onChange_(index_);
}

void ToggleSwitch::tap() {
  hideKeyboard();
  // Works on the index alone and doesn't consult options_, so the two options are expected to
  // carry 0 and 1.
  index_ = index_ == 0 ? 1 : 0;
  slideTo(index_);
  // Called last, so index() already gives the new value inside the callback.
  if (onChange_) onChange_(index_);
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the switch cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  const bool dark = isDarkTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(dark ? argb(0xFF2C2C2C) : argb(0xFFF3F3F3));
  p.drawRoundedRect(QRectF(rect()), outerRadius_, outerRadius_);
  p.setBrush(dark ? argb(0xFF121212) : argb(0xFFFFFFFF));
  // Drawn after the track and before the labels, so the text stays readable while the knob passes
  // beneath it.
  p.drawRoundedRect(knobRect(), knobRadius_, knobRadius_);
  const QRectF content = QRectF(rect()).adjusted(2, 0, -2, 0);
  const auto rects = spreadAround(content, int(options_.size()), itemWidth_, su(70));
  for (int i = 0; i < options_.size(); ++i) {
    const bool selected = options_[i].index == index_;
    p.setFont(sized(font(), 28, selected ? QFont::DemiBold : QFont::Normal));
    p.setPen(selected ? pickThemeColor(colorBodyText) : (dark ? argb(0xFF888888) : argb(0xFF555555)));
    p.drawText(rects[i], Qt::AlignCenter, options_[i].title);
  }
}

// ---- SegmentedSwitch

SegmentedSwitch::SegmentedSwitch(int initialIndex, OnChange onChange, QList<SwitchOption> options,
                                 double itemWidth, QWidget* parent)
    : QWidget(parent),
      index_(initialIndex),
      onChange_(std::move(onChange)),
      options_(std::move(options)),
      itemUnits_(itemWidth / su(1)),
      slide_(std::make_unique<AnimationController>(kSlideMs)) {
  setAttribute(Qt::WA_TranslucentBackground);
  applyScale();
  slide_->onValue(this, [this] { update(); });
  slide_->animateTo(index_ * itemWidth_, kSlideMs, Curve::linear());
  Units::observe(this, [this] {
    applyScale();
    // As in ToggleSwitch, an offset in old pixels is of no use after a scale change, so the
    // underline jumps to its place.
    slide_->stop();
    slide_->setValue(index_ * itemWidth_);
    updateGeometry();
    update();
  });
}

void SegmentedSwitch::applyScale() {
  itemWidth_ = su(itemUnits_);
  // Two items again, here with a padding of 4 design units at each end that grows with the scale.
  setFixedSize(int(std::lround((itemWidth_ + su(4)) * 2)), int(std::lround(su(78))));
  slide_->setBounds(0, std::max(1.0, itemWidth_ * std::max<qsizetype>(1, options_.size())));
}

SegmentedSwitch::~SegmentedSwitch() = default;

void SegmentedSwitch::setIndex(int index) {
  index_ = index;
  slide_->animateTo(index_ * itemWidth_, kSlideMs, Curve::linear());
  update();
}

void SegmentedSwitch::switchTo(int index) {
  setIndex(index);
  if (onChange_) onChange_(index_);
}

void SegmentedSwitch::tapOption(int position) {
  if (position < 0 || position >= options_.size()) return;
  hideKeyboard();
  // `position` is the place in the row; what is stored and reported is the index the option
  // carries.
  setIndex(options_[position].index);
  if (onChange_) onChange_(index_);
}

double SegmentedSwitch::underlineOffset() const { return slide_->value(); }

QRectF SegmentedSwitch::optionRect(int position) const {
  const QRectF content = QRectF(rect()).adjusted(su(4), 0, -su(4), 0);
  const auto rects = spreadAround(content, int(options_.size()), itemWidth_, su(70));
  // An unknown position gives an empty rectangle, which contains no point.
  return position >= 0 && position < rects.size() ? rects[position] : QRectF();
}

QRectF SegmentedSwitch::underlineRect() const {
  // Centres the 64 unit line under the item. At a scale of 1 with 160 px items, index 1 gives 4 +
  // 160 + 80 - 32 = 212, so the line's middle is at 244, as is that of the option spanning 164 to
  // 324.
  const double left = su(4) + underlineOffset() + itemWidth_ / 2 - su(32);
  return QRectF(left, height() - su(8), su(64), su(8));
}

void SegmentedSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < options_.size(); ++i)
    if (optionRect(i).contains(event->position())) return tapOption(i);
}

void SegmentedSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF line = underlineRect();
  // The gradient runs along the line's current rectangle, so the fade from blue to transparent
  // travels with it.
  QLinearGradient g(line.topLeft(), line.topRight());
  g.setColorAt(0, argb(0xFF1973F9));
  g.setColorAt(1, argb(0x00FFFFFF));
  QPainterPath pill;
  pill.addRoundedRect(line, su(70), su(70));
  p.fillPath(pill, g);
  constexpr ColorPair kOtherText{argb(0xFF555555), argb(0xFFEEEEEE)};
  for (int i = 0; i < options_.size(); ++i) {
    const bool selected = options_[i].index == index_;
    p.setFont(sized(font(), selected ? 36 : 30, selected ? QFont::DemiBold : QFont::Normal));
    p.setPen(pickThemeColor(selected ? colorBodyText : kOtherText));
    p.drawText(optionRect(i), Qt::AlignCenter, options_[i].title);
  }
}
