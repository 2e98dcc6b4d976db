/*
 * Shows a widget as a modal sheet at the bottom that can be dragged down, and draws a wide button.
 * showAppSheet has the router build an AppSheetFrame round the child. A drag changes offset_, and
 * its release either asks the router to go back or starts a spring whose ticks bring offset_ to 0.
 * applyOffset turns offset_ into a position relative to restY_, which moveEvent learns from moves
 * the frame did not make itself.
 */
#include "app/widgets/sheets/app_sheet.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/layout/drag_gesture.h"

namespace {

// The radius shrinks so that both arcs fit: a rectangle 100 wide and 20 high asked for 60 gets 20.
// Negative sweeps run clockwise in Qt, so the outline goes up the left side, across the top and
// down the right.
QPainterPath topRoundedPath(QRectF r, double radius) {
  radius = std::min({radius, r.width() / 2, r.height()});
  QPainterPath path;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + radius);
  path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
  path.lineTo(r.right() - radius, r.top());
  path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  return path;
}

}  // namespace

Task<QVariant> showAppSheet(QWidget* child) {
  ModalOptions options;
  options.maskArgbNow = &AppSheetFrame::barrierArgb;  // the theme's, also after a switch
  options.placement = ModalOptions::Placement::bottom;
  options.durationMs = 400;
  options.curve = Curve::cubic(0, 0, 0.58, 1);
  return router().pushModal([child] { return new AppSheetFrame(child); }, options);
}

// ---- AppSheetFrame

quint32 AppSheetFrame::barrierArgb() { return isDarkTheme() ? kBarrierDark : kBarrierLight; }

AppSheetFrame::AppSheetFrame(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
  // The content's window colour is the sheet's, for parts that paint what lies behind them.
  followThemeColour(this, QPalette::Window, kBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_) layout->addWidget(child_);
  // Each tick places the sheet where the spring is after the elapsed time. At the end the offset
  // is set to the exact target, and until then the clamp keeps an overshoot from lifting the sheet
  // above its open place.
  ticker_ = std::make_unique<Ticker>([this](qint64 elapsed) {
    if (!spring_) return;
    const double t = elapsed / 1000.0;
    if (spring_->isDone(t)) {
      offset_ = spring_->end();
      spring_.reset();
      ticker_->stop();
    } else {
      offset_ = std::max(0.0, spring_->x(t));
    }
    applyOffset();
  });
  enableDrag(this, DragAxis::vertical,
             {.canStart = [](double delta) { return delta > 0; },  // it opens no further
              .onStart = [this] {
                ticker_->stop();
                spring_.reset();
              },
              .onUpdate = [this](double delta) { dragBy(delta); },
              .onEnd = [this](double velocity) { releaseDrag(velocity); }});
}

AppSheetFrame::~AppSheetFrame() { ticker_->stop(); }

QSize AppSheetFrame::sizeHint() const {
  int h = 0;
  if (child_) {
    const int hfw = child_->hasHeightForWidth() && width() > 0 ? child_->heightForWidth(width()) : -1;
    h = hfw >= 0 ? hfw : child_->sizeHint().height();
  }
  return QSize(child_ ? child_->sizeHint().width() : 0, std::max(1, h));
}

void AppSheetFrame::dragBy(double delta) {
  ticker_->stop();
  spring_.reset();
  offset_ = std::max(0.0, offset_ + delta);  // only downwards: it is open to its full height
  applyOffset();
}

void AppSheetFrame::releaseDrag(double velocity) {
  if (offset_ <= 0) return;
  // A sheet 1000 px high closes when released past 400 px, or nearer if it moves down faster than
  // 700 px/s. back() acts on the top route, so it is called just when that is this sheet.
  if (offset_ > height() * kCloseShare || velocity > kCloseVelocity) {
    if (Router* r = installedRouter()) {
      if (r->top().widget == this) r->back();
    }
    return;
  }
  // The spring starts at the current offset with the release velocity, so the motion goes on
  // without a jump.
  spring_.emplace(kSettleSpring, offset_, 0.0, velocity);
  ticker_->start();
}

void AppSheetFrame::applyOffset() {
  // The flag tells moveEvent that this move comes from the drag, so restY_ stays as the router set
  // it.
  moving_ = true;
  move(x(), restY_ + int(std::lround(offset_)));
  moving_ = false;
}

void AppSheetFrame::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // The router places the sheet while it slides in and on resizes: that is its open place.
  if (!moving_) restY_ = y() - int(std::lround(offset_));
}

void AppSheetFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  updateMask();
}

void AppSheetFrame::updateMask() {
  // The mask cuts the child's corners to the same outline that paintEvent fills, so it must follow
  // each new size.
  const QPainterPath path = topRoundedPath(QRectF(rect()), su(kCornerRadius));
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void AppSheetFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pickThemeColor(kBackground));
  p.drawPath(topRoundedPath(QRectF(rect()), su(kCornerRadius)));
}

// Taps on the sheet stay on the sheet.
void AppSheetFrame::mousePressEvent(QMouseEvent* e) { e->accept(); }
void AppSheetFrame::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

// ---- WideButton

WideButton::WideButton(const QString& text, std::function<void()> onTap, bool disabled,
                       QWidget* parent)
    : QAbstractButton(parent), onTap_(std::move(onTap)) {
  setText(text);
  setEnabled(!disabled);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
}

QSize WideButton::sizeHint() const {
  const QWidget* win = window();
  // Before the button is placed in a window, window() returns the button itself, and the design
  // width stands in. A window of 800 units gives 720; one of 1400 gives 1024.
  const double windowW = win && win != this ? win->width() : su(Units::kDesignWidth);
  const double w = std::min(windowW - su(80), su(1024));
  return QSize(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(su(106)))));
}

void WideButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (!isEnabled()) p.setOpacity(0.6);
  p.setPen(Qt::NoPen);
  p.setBrush(kPrimaryColor);
  const double r = su(16);
  p.drawRoundedRect(QRectF(rect()), r, r);
  QFont f = font();
  f.setPixelSize(std::max(1, int(std::lround(sp(32)))));
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, text());
}
