#include "app/widgets/controls/confirm_switch.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include "app/core/animation.h"
#include "app/core/log.h"
#include "app/paint/colors.h"

namespace {
constexpr QColor kOnColor = argb(0xFF1973F9);
// The off track stands out 3:1 against the page or card behind it, and the white knob on it.
constexpr ColorPair kOffColor{argb(0xFF8E8E93), argb(0xFF808080)};
constexpr int kPadding = 4;
constexpr double kTravel = 16;
}  // namespace

Task<> confirmSwitchChange(QPointer<ConfirmSwitch> self, ConfirmSwitch::OnChanged onChanged,
                           int checked) {
  const bool confirmed = co_await onChanged(checked);
  if (!self) co_return;
  // Back to where the tap started: the owner may already have set that value itself.
  if (!confirmed) self->setChecked(1 - checked);
}

ConfirmSwitch::ConfirmSwitch(bool value, OnChanged onChanged, QWidget* parent)
    : QWidget(parent),
      checked_(value ? 1 : 0),
      onChanged_(std::move(onChanged)),
      knob_(std::make_unique<AnimationController>(kSlideMs)) {
  log("initState -------- value: ", value);
  setFixedSize(kTrackWidth, kTrackHeight);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  knob_->setBounds(0, kTravel);
  knob_->onValue(this, [this] { update(); });
  // The knob starts at the left and slides to its place on the first build.
  knob_->animateTo(checked_ * kTravel, kSlideMs);
}

ConfirmSwitch::~ConfirmSwitch() = default;

double ConfirmSwitch::knobOffset() const { return knob_->value(); }

void ConfirmSwitch::setChecked(int checked) {
  checked_ = checked;
  knob_->animateTo(checked_ * kTravel, kSlideMs);
  update();
}

void ConfirmSwitch::setValue(bool value) {
  if ((value ? 1 : 0) != checked_) setChecked(value ? 1 : 0);
}

void ConfirmSwitch::tap() {
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->hide();
  setChecked(1 - checked_);
  if (onChanged_) confirmSwitchChange(QPointer<ConfirmSwitch>(this), onChanged_, checked_);
}

void ConfirmSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void ConfirmSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(checked_ ? kOnColor : pickThemeColor(kOffColor));
  p.drawRoundedRect(QRectF(rect()), 16, 16);
  p.setBrush(QColor(Qt::white));
  const QRectF knob(kPadding + knobOffset(), (height() - kKnobSize) / 2.0, kKnobSize, kKnobSize);
  p.drawRoundedRect(knob, 16, 16);
}
