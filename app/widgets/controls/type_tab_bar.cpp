/*
 * Paints a two-tab header and turns left-button releases into tab changes. A release picks a side,
 * tapTab hides the input method and maps the side to the first or last item, and switchTo stores
 * that item's index, schedules a repaint and reports the change. The raised side is worked out
 * from the stored index whenever it is needed, so no separate selection flag has to be kept in
 * step.
 */
#include "app/widgets/controls/type_tab_bar.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/colors.h"

namespace {
constexpr ColorPair kBackground{argb(0xFFEEEEEE), argb(0xFF2C2C2C)};
constexpr ColorPair kRaised{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kOtherText{argb(0xFF555555), argb(0xFF888888)};
constexpr double kCorner = 16;
constexpr double kBackgroundDrop = 8;
constexpr double kLabelTop = 8;
double tabBarHeight() { return su(110); }
}  // namespace

TypeTabBar::TypeTabBar(int initialIndex, OnChange onChange, QList<TypeTabItem> items,
                       QWidget* parent)
    : QWidget(parent), index_(initialIndex), onChange_(std::move(onChange)), items_(std::move(items)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(std::lround(tabBarHeight())));
}

QSize TypeTabBar::sizeHint() const { return QSize(int(su(750)), int(std::lround(tabBarHeight()))); }

bool TypeTabBar::rightSelected() const {
  // Compares item indexes, not list positions: whatever differs from the first item's index counts
  // as right, even an index that no item has. With a single item the left side stays raised.
  return items_.size() > 1 && index_ != items_.first().index;
}

void TypeTabBar::switchTo(int index) {
  index_ = index;
  update();
  // Called last, so a callback that reads index() already sees the new value. It also runs when
  // the tab was selected before.
  if (onChange_) onChange_(index_);
}

void TypeTabBar::tapTab(int side) {
  if (items_.isEmpty()) return;
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->hide();
  switchTo(side == 0 ? items_.first().index : items_.last().index);
}

QPainterPath TypeTabBar::tabShape(bool right, QSizeF size) {
  const double W = size.width(), H = size.height(), m = W / 2;
  QPainterPath p;
  if (!right) {
    p.moveTo(0, H);
    p.lineTo(0, kCorner);
    p.arcTo(QRectF(0, 0, 2 * kCorner, 2 * kCorner), 180, -90);
    p.lineTo(m - 32, 0);
    // Both control points lie level with their end points, which makes an S-shaped slope. For W =
    // 750 it leaves the top at x = 343 and meets the bottom at x = 407.
    p.cubicTo(m + 16, 0, m - 16, H, m + 32, H);
  } else {
    p.moveTo(W, H);
    p.lineTo(W, kCorner);
    p.arcTo(QRectF(W - 2 * kCorner, 0, 2 * kCorner, 2 * kCorner), 0, 90);
    p.lineTo(m + 32, 0);
    p.cubicTo(m - 16, 0, m + 16, H, m - 32, H);
  }
  p.closeSubpath();
  return p;
}

void TypeTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double W = width(), H = height();
  QPainterPath background;  // top corners rounded, bottom square
  const QRectF back(0, kBackgroundDrop, W, H - kBackgroundDrop);
  background.addRoundedRect(back, kCorner, kCorner);
  background.addRect(back.adjusted(0, back.height() / 2, 0, 0));
  // The rectangle overlaps the rounded shape to square its lower corners; the default odd-even
  // rule would leave that overlap unfilled.
  background.setFillRule(Qt::WindingFill);
  p.fillPath(background.simplified(), pickThemeColor(kBackground));
  const bool right = rightSelected();
  p.fillPath(tabShape(right, QSizeF(W, H)), pickThemeColor(kRaised));
  if (items_.isEmpty()) return;
  QFont f = font();
  f.setPixelSize(std::max(1, int(std::lround(sp(31)))));
  f.setWeight(QFont::Medium);
  p.setFont(f);
  const TypeTabItem* shown[2] = {&items_.first(), &items_.last()};
  for (int side = 0; side < 2; ++side) {
    const bool selected = (side == 1) == right;
    p.setPen(pickThemeColor(selected ? colorBodyText : kOtherText));
    p.drawText(QRectF(side * W / 2, kLabelTop, W / 2, H - kLabelTop), Qt::AlignCenter,
               shown[side]->title);
  }
}

void TypeTabBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (event->position().y() < kLabelTop) return;
  tapTab(event->position().x() < width() / 2.0 ? 0 : 1);
}
