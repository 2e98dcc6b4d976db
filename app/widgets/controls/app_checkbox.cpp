/*
 * Turns input and the owner's value into the state of a painter that draws the box. A click or key
 * only reports the wanted value through the callback; the box changes when the owner answers with
 * setValue(), which starts the position animation. Four controllers animate the mark, the press,
 * the hover and the focus, and their ticks lead to syncPainter(). That method copies the whole
 * state into the painter, so anything that alters the look has to end there.
 */
#include "app/widgets/controls/app_checkbox.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include "app/core/animation.h"
#include "app/paint/colors.h"

namespace {

constexpr ColorPair kOnSurface{argb(0xFF000000), argb(0xFFFFFFFF)};
constexpr ColorPair kErrorColor{argb(0xFFB00020), argb(0xFFCF6679)};
constexpr double kUncheckedBorderAlpha[2] = {0.54, 0.70};  // light, dark
constexpr double kDisabledAlpha = 0.38;
constexpr double kHoverAlpha = 0.08;
constexpr double kFocusAlpha = 0.12;
// Out of 255, unlike the fractions above, and divided where it is used: 31 / 255 is about 0.12.
constexpr int kPressedAlpha = 31;
constexpr double kSplashRadius = 20;
constexpr double kBorderWidth = 2;
constexpr double kShapeRadius = 1;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

AppCheckbox::AppCheckbox(std::optional<bool> value, OnChanged onChanged, Options options,
                         QWidget* parent)
    : QWidget(parent),
      value_(value),
      previous_(value),
      onChanged_(std::move(onChanged)),
      options_(options),
      painter_(std::make_unique<AppCheckboxPainter>()),
      position_(std::make_unique<AnimationController>(kToggleMs)),
      reaction_(std::make_unique<AnimationController>(kReactionMs)),
      hoverFade_(std::make_unique<AnimationController>(kFadeMs)),
      focusFade_(std::make_unique<AnimationController>(kFadeMs)) {
  setAttribute(Qt::WA_Hover);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  // With the default adjustment of -8 the widget is 32 pixels wide, or 40 when padded.
  const int side = (options_.paddedTapTarget ? 48 : 40) + options_.densityAdjustment;
  setFixedSize(side, side);
  // The two measures are read once: a later rebuild with other ones keeps the box.
  painter_->setEdgeSize(options_.edgeSize.value_or(18));
  painter_->setStrokeWidth(options_.strokeWidth.value_or(1.5));
  // Set directly and before the listeners are attached, so the first value shows without an
  // animation. The mixed state counts as 1 because it has a mark too.
  position_->setValue(value_.value_or(true) ? 1 : 0);
  for (AnimationController* c : {position_.get(), reaction_.get(), hoverFade_.get(), focusFade_.get()})
    c->onValue(this, [this] { syncPainter(); });
  // The painter takes the status along with the position, so a change of status has to reach it as
  // well.
  position_->onStatus(this, [this](AnimationStatus) { syncPainter(); });
  setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  syncPainter();
  // Attached after the first sync, so that filling in the initial state asks for no repaints.
  painter_->setRepaint([this] { update(); });
  if (options_.autofocus && isInteractive()) setFocus();
}

// Defined here, where AnimationController is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
AppCheckbox::~AppCheckbox() = default;

std::optional<bool> AppCheckbox::nextValue(std::optional<bool> value, bool tristate) {
  if (!value) return false;
  if (*value) return tristate ? std::nullopt : std::optional<bool>(false);
  return true;
}

void AppCheckbox::setValue(std::optional<bool> value) {
  if (value == value_) return;
  // Stored before the new value, because both the choice of animation and the painter need the
  // value being left.
  previous_ = value_;
  value_ = value;
  animateToValue();
  syncPainter();
}

void AppCheckbox::setOnChanged(OnChanged onChanged) {
  onChanged_ = std::move(onChanged);
  // The callback doubles as the switch between live and disabled, so the cursor and the colours
  // have to follow it.
  setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  syncPainter();
}

void AppCheckbox::animateToValue() {
  if (options_.tristate) {
    // A change to or from the mixed state runs the whole way, one mark turning into the other.
    if (!value_ || (!previous_ && value_ == true)) position_->setValue(0);
    // Mixed runs forward like true. From true to mixed the position drops to 0 and runs up again;
    // from mixed to false nothing is reset and it runs back from where it stands.
    if (value_.value_or(true))
      position_->forward();
    else
      position_->reverse();
  } else if (value_.value_or(false)) {
    position_->forward();
  } else {
    position_->reverse();
  }
}

void AppCheckbox::toggle() {
  if (!onChanged_) return;
  // Leaves value_ alone: an owner that ignores the request keeps the box as it is.
  onChanged_(nextValue(value_, options_.tristate));
}

void AppCheckbox::syncPainter() {
  const bool dark = isDarkTheme();
  const bool enabled = isInteractive() && isEnabled();
  const QColor onSurface = pickThemeColor(kOnSurface);
  QColor active = options_.error ? pickThemeColor(kErrorColor)
                                 : options_.activeColor.value_or(kPrimaryColor);
  // Comes after the choice of colour, so the disabled look wins over both the error colour and a
  // given active colour.
  if (!enabled) active = withAlpha(onSurface, kDisabledAlpha);
  const QColor inactive = Qt::transparent;
  QColor uncheckedBorder = options_.error ? pickThemeColor(kErrorColor)
                                          : withAlpha(onSurface, kUncheckedBorderAlpha[dark]);
  if (!enabled) uncheckedBorder = withAlpha(onSurface, kDisabledAlpha);
  // An empty optional also differs from false, so the mixed state counts as selected.
  const bool selected = value_ != false;
  const QColor overlayBase = selected ? active : onSurface;

  AppCheckboxPainter& p = *painter_;
  p.setPosition(position_->value(), position_->status());
  p.setReaction(reaction_->value());
  p.setFocusFade(focusFade_->value());
  p.setHoverFade(hoverFade_->value());
  p.setInactivePressedColor(withAlpha(onSurface, kPressedAlpha / 255.0));
  p.setActivePressedColor(withAlpha(active, kPressedAlpha / 255.0));
  // While the button is held, the hover and focus layers take the press strength, so a hovered box
  // goes from 0.08 to about 0.12.
  p.setHoverColor(pressedAt_ ? withAlpha(overlayBase, kPressedAlpha / 255.0)
                             : withAlpha(overlayBase, kHoverAlpha));
  p.setFocusColor(pressedAt_ ? withAlpha(overlayBase, kPressedAlpha / 255.0)
                             : withAlpha(overlayBase, kFocusAlpha));
  p.setSplashRadius(kSplashRadius);
  p.setPressedPosition(pressedAt_);
  p.setFocused(hasFocus());
  p.setHovering(underMouse());
  p.setActiveColor(active);
  p.setInactiveColor(inactive);
  p.setCheckColor(enabled ? QColor(Qt::white) : pickThemeColor(colorPageBackground));
  p.setValue(value_);
  p.setPreviousValue(previous_);
  p.setShapeRadius(options_.shapeRadius.value_or(kShapeRadius));
  // A side from the options is used as it stands for both states, so the error and disabled border
  // colours do not reach it. Without one, the checked box has a transparent border.
  const CheckboxSide unchecked = options_.side.value_or(CheckboxSide{uncheckedBorder, kBorderWidth});
  const CheckboxSide checked = options_.side.value_or(CheckboxSide{Qt::transparent, kBorderWidth});
  p.setCheckedSide(checked);
  p.setUncheckedSide(unchecked);
}

QSize AppCheckbox::sizeHint() const { return size(); }

void AppCheckbox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  painter_->paint(p, size());
}

void AppCheckbox::mousePressEvent(QMouseEvent* event) {
  // Other buttons, and clicks on a box without a callback, go to QWidget, which ignores them so
  // that they can reach the parent.
  if (!isInteractive() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressedAt_ = event->position();
  reaction_->forward();
  syncPainter();
}

void AppCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt_) return QWidget::mouseReleaseEvent(event);
  pressedAt_.reset();
  reaction_->reverse();
  syncPainter();
  // A release outside the box cancels the click. The press state is cleared first, so a setValue()
  // made inside the callback already syncs without the press highlight.
  if (rect().contains(event->position().toPoint())) toggle();
}

void AppCheckbox::keyPressEvent(QKeyEvent* event) {
  // Keys act on the way down and start no press animation; other keys go on to QWidget.
  if (isInteractive() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
    toggle();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AppCheckbox::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (isInteractive()) hoverFade_->forward();
}

void AppCheckbox::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Not tied to isInteractive(), so a highlight still fades if the callback was removed while the
  // pointer was over the box.
  hoverFade_->reverse();
}

void AppCheckbox::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (isInteractive()) focusFade_->forward();
}

void AppCheckbox::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Unconditional for the same reason as the hover fade.
  focusFade_->reverse();
}

void AppCheckbox::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The painter holds finished colours and does not look at the widget's state, so they have to be
  // worked out again here.
  if (event->type() == QEvent::EnabledChange) syncPainter();
}
