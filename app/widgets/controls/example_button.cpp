/*
 * Shows a text action whose reacting area, the ink well, is smaller than the widget itself. Mouse
 * handlers test positions against inkRect and keep the hovered and pressed flags, which paintEvent
 * turns into overlays. A tap counts only when both press and release fall inside the well.
 */
#include "app/widgets/controls/example_button.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "app/core/translations.h"
#include "app/core/units.h"

namespace {
constexpr ColorPair kDefaultColor{argb(0xFF555555), argb(0xFFEEEEEE)};
}  // namespace

DemoAppBarButton::DemoAppBarButton(std::function<void()> onTap, std::optional<double> width,
                                   std::optional<ColorPair> color, QWidget* parent)
    : QWidget(parent),
      onTap_(std::move(onTap)),
      width_(width.value_or(su(200))),
      color_(color.value_or(kDefaultColor)),
      text_(tr_("aicreate_appbar_action_demo")) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Without tracking, move events come only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QFont DemoAppBarButton::textFont() const {
  QFont f = font();
  // Qt refuses pixel sizes below 1, which a very small scale could round to.
  f.setPixelSize(std::max(1, int(std::lround(sp(28)))));
  f.setWeight(QFont::Normal);
  return f;
}

QSize DemoAppBarButton::sizeHint() const {
  const double h = QFontMetricsF(textFont()).height() + su(24);
  return QSize(int(std::lround(width_)), int(std::ceil(h)));
}

QRectF DemoAppBarButton::inkRect() const {
  const double w = su(160);
  // The well is as high as sizeHint asks for, but never higher than the widget. At the default
  // width of 200 units its left edge lies at 200 - 10 - 160 = 30 units.
  const double h = std::min<double>(height(), QFontMetricsF(textFont()).height() + su(24));
  return QRectF(width() - su(10) - w, (height() - h) / 2, w, h);
}

void DemoAppBarButton::tap() {
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->hide();
  if (onTap_) onTap_();
}

void DemoAppBarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ink = inkRect();
  if (hovered_ || pressed_) {
    QPainterPath well;
    well.addRoundedRect(ink, su(20), su(20));
    p.fillPath(well, kButtonOverlayColor);
    // A second coat of the same overlay makes the pressed state stronger than hovering.
    if (pressed_) p.fillPath(well, kButtonOverlayColor);
  }
  p.setFont(textFont());
  p.setPen(textColor());
  p.drawText(ink.adjusted(su(20), su(12), -su(20), -su(12)), Qt::AlignLeft | Qt::AlignVCenter,
             text_);
}

void DemoAppBarButton::mousePressEvent(QMouseEvent* event) {
  pressed_ = inkRect().contains(event->position());
  update();
}

void DemoAppBarButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool was = pressed_;
  // Cleared before the tap runs, so the callback finds the button already released.
  pressed_ = false;
  update();
  if (was && inkRect().contains(event->position())) tap();
}

void DemoAppBarButton::mouseMoveEvent(QMouseEvent* event) {
  const bool over = inkRect().contains(event->position());
  if (over != hovered_) {
    hovered_ = over;
    update();
  }
}

void DemoAppBarButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}
