/*
 * Paints the icon buttons and lays out the canvas tool row: undo and redo at the left, then the
 * brush slider, then the widgets a page adds. The bar keeps no history and no brush state; clicks
 * and slider moves go out through callbacks that are tested before each call, so a page may leave
 * them unset. place() does the positioning and runs on a resize, a new trailing widget, a slider
 * press or a value change, because the value label has to follow the handle.
 */
#include "app/features/image_tools/canvas_tool_bar.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <algorithm>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/widgets/controls/themed_slider.h"

namespace {

constexpr double kToolBarHeight = 88;
constexpr double kToolBarGap = 24;
constexpr double kToolLabelGap = 6;
constexpr double kToolLabelFont = 22;
constexpr double kSizeLabelRise = 35;

}  // namespace

CanvasIconButton::CanvasIconButton(QString purpose, double iconUnits, QString label, QWidget* parent)
    : QAbstractButton(parent), purpose_(std::move(purpose)), iconUnits_(iconUnits) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

// An unchanged value returns early, so a page may call this on every state change without causing
// a repaint.
void CanvasIconButton::setAccent(bool accent) {
  if (accent_ == accent) return;
  accent_ = accent;
  update();
}

void CanvasIconButton::setDrawnOpacity(double opacity) {
  if (opacity_ == opacity) return;
  opacity_ = opacity;
  update();
}

// Font, gap and icon side must match paintEvent(), which draws the label into the height reckoned
// here; a change to one alone would clip or shift the text.
QSize CanvasIconButton::sizeHint() const {
  const int side = suPx(iconUnits_);
  if (text().isEmpty()) return {side, side};
  QFont f = font();
  // Qt refuses a pixel size of zero or less, hence the floor of 1 at very small scales.
  f.setPixelSize(std::max(1, int(sp(kToolLabelFont))));
  const QFontMetrics fm(f);
  return {std::max(side, fm.horizontalAdvance(text()) + 4), side + suRounded(kToolLabelGap) + fm.height()};
}

void CanvasIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  const QColor colour = accent_ ? kCanvasToolAccent : pickThemeColor(kCanvasToolIcon);
  const int side = suPx(iconUnits_);
  const QPixmap icon = builtinPicture(purpose_, QSize(side, side), colour);
  // A label wider than the icon widens the button, so the icon is centred rather than drawn at the
  // left edge.
  p.drawPixmap(QPoint((width() - side) / 2, 0), icon);
  if (text().isEmpty()) return;
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(kToolLabelFont))));
  p.setFont(f);
  p.setPen(colour);
  p.drawText(QRect(0, side + suRounded(kToolLabelGap), width(), height() - side - suRounded(kToolLabelGap)),
             Qt::AlignHCenter | Qt::AlignTop, text());
}

CanvasToolBar::CanvasToolBar(double sliderUnits, QWidget* parent) : QWidget(parent), sliderUnits_(sliderUnits) {
  undo_ = new CanvasIconButton(QStringLiteral("canvas_undo"), 48, {}, this);
  redo_ = new CanvasIconButton(QStringLiteral("canvas_redo"), 48, {}, this);
  connect(undo_, &QAbstractButton::clicked, this, [this] {
    if (onUndo) onUndo();
  });
  connect(redo_, &QAbstractButton::clicked, this, [this] {
    if (onRedo) onRedo();
  });
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(10, 100);
  slider_->setValue(50);
  slider_->setFocusPolicy(Qt::NoFocus);
  styleThemedSlider(slider_);
  sizeLabel_ = new QLabel(this);
  sizeLabel_->setAlignment(Qt::AlignCenter);
  sizeLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sizeLabel_->hide();
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    sizeLabel_->setText(QString::number(v));
    place();
    if (onSizeChanged) onSizeChanged(v);
  });
  // A press shows the label even when the value does not change. dragging_ is set first because
  // place() reads it when it moves the label to another parent.
  connect(slider_, &QSlider::sliderPressed, this, [this] {
    dragging_ = true;
    sizeLabel_->setText(QString::number(slider_->value()));
    sizeLabel_->show();
    place();
    if (onSliderActive) onSliderActive(true);
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    dragging_ = false;
    sizeLabel_->hide();
    if (onSliderActive) onSliderActive(false);
  });
}

// The size label may stand in the window rather than in the bar: it goes with the bar.
CanvasToolBar::~CanvasToolBar() { delete sizeLabel_; }

void CanvasToolBar::addTrailing(QWidget* w) {
  w->setParent(this);
  trailing_.append(w);
  w->show();
  place();
}

// Takes a size from the page without echoing it: 37.9 becomes 37, and the blocked signal keeps
// onSizeChanged from firing back. QSlider holds the value within 10 to 100.
void CanvasToolBar::setBrushSize(double size) {
  const int v = int(std::floor(size));
  if (slider_->value() == v) return;
  const QSignalBlocker quiet(slider_);
  slider_->setValue(v);
}

QSize CanvasToolBar::sizeHint() const { return {suPx(700), suPx(kToolBarHeight)}; }

void CanvasToolBar::resizeEvent(QResizeEvent*) { place(); }

void CanvasToolBar::place() {
  const int h = height(), gap = suRounded(kToolBarGap);
  int x = 0;
  for (CanvasIconButton* b : {undo_, redo_}) {
    const QSize s = b->sizeHint();
    b->setGeometry(x, (h - s.height()) / 2, s.width(), s.height());
    x += s.width() + gap;
  }
  int trailingW = 0;
  // One gap is counted per widget, which covers the gap after the slider and those between the
  // widgets, so a slider of free width leaves the last one flush with the right edge.
  for (QWidget* w : trailing_) trailingW += w->sizeHint().width() + gap;
  const int free = std::max(suPx(100), width() - x - trailingW);
  const int sliderW = sliderUnits_ > 0 ? std::min(free, suPx(sliderUnits_)) : free;
  const int sliderH = std::max(24, suRounded(48));
  slider_->setGeometry(x, (h - sliderH) / 2, sliderW, sliderH);
  // The value stands over the handle.
  QFont f = font();
  f.setPixelSize(std::max(1, int(sp(26))));
  sizeLabel_->setFont(f);
  // The handle's place as a fraction of the range: 55 in 10 to 100 gives 45/90, so the label is
  // centred at half the slider's width.
  const double t = double(slider_->value() - slider_->minimum()) / std::max(1, slider_->maximum() - slider_->minimum());
  const int labelW = suPx(60), labelH = QFontMetrics(f).height() + 2;
  const int cx = x + int(t * sliderW);
  // It rises above the bar's top edge, which would clip it: it stands in the window instead.
  QWidget* host = window();
  if (host != this && sizeLabel_->parentWidget() != host) {
    // setParent() hides a widget, so a label moved during a drag must be shown again.
    sizeLabel_->setParent(host);
    sizeLabel_->setVisible(dragging_);
  }
  const QPoint at = mapTo(host, QPoint(cx - labelW / 2, (h - sliderH) / 2 - suRounded(kSizeLabelRise) + sliderH / 2 - labelH));
  sizeLabel_->setGeometry(at.x(), at.y(), labelW, labelH);
  sizeLabel_->raise();
  x += sliderW + gap;
  // A slider of fixed width leaves spare room, and the trailing widgets go to the right edge. With
  // width 700, gap 24 and two 48-wide buttons, trailingW is 144, so they start at 580 and 652 and
  // end at 700.
  if (sliderUnits_ > 0) x = std::max(x, width() - trailingW + gap);
  for (QWidget* w : trailing_) {
    const QSize s = w->sizeHint();
    w->setGeometry(x, (h - s.height()) / 2, s.width(), s.height());
    x += s.width() + gap;
  }
}
