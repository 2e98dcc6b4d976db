/*
 * Shows a bar of tab labels and a pager that both follow one shared TabController, whose animation
 * value is a fractional page position: 1.25 is a quarter of the way from page 1 to page 2. A tap
 * in the bar or a swipe over the pages only moves the controller; its animation then repaints the
 * bar and places the pages again. Its listeners scroll the bar to the selected tab and drop idle
 * pages at rest. Pages are built when first needed, and listeners on the old controller are
 * released before a new one is taken.
 */
#include "app/widgets/lists/tab_page_view.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/category_tabs.h"
#include "app/core/text_cut.h"
#include "app/core/units.h"
#include "app/paint/interpolate.h"
#include "app/widgets/layout/drag_gesture.h"

namespace {

constexpr int kSettleMs = TabController::kAnimationMs;
// A release this fast turns the page even short of half way.
constexpr double kFlingVelocity = 400;

Curve settleCurve() { return Curve::cubic(0.25, 0.1, 0.25, 1.0); }

}  // namespace

// ---- TabBarView

TabBarView::TabBarView(QWidget* parent)
    : QWidget(parent), scroll_(std::make_unique<AnimationController>(kSettleMs)) {
  scroll_->onValue(lifetime_, [this] {
    // The animation runs from 0 to 1 and is mapped onto the ends stored by scrollToSelected():
    // from 100 to 300, a value of 0.5 gives 200.
    scrollX_ = scrollFrom_ + (scrollTarget_ - scrollFrom_) * scroll_->value();
    update();
  });
  Units::observe(lifetime_, [this] {
    // Measuring comes before updateGeometry(), because sizeHint() returns the total width found
    // here.
    measure();
    updateGeometry();
  });
  // A row of labels wider than the bar follows a mouse drag as it does the wheel.
  enableDrag(this, DragAxis::horizontal,
             DragHandlers{.canStart = [this](double) { return style_.scrollable && maxScrollX() > 0; },
                          .onStart = [this] { scroll_->stop(); },
                          .onUpdate = [this](double delta) { setScrollX(scrollX_ - delta); }});
}

TabBarView::~TabBarView() {
  controllerLife_.release();
  lifetime_.release();
}

void TabBarView::setTabs(const QStringList& titles, std::shared_ptr<TabController> controller) {
  titles_.clear();
  for (const QString& title : titles) titles_.append(shownText(title));
  // The controller is shared and may live on elsewhere; its listeners must go, or it would keep
  // scrolling this bar for tabs it no longer shows.
  controllerLife_.release();
  controller_ = std::move(controller);
  if (controller_) {
    controller_->animation().onValue(controllerLife_, [this] { update(); });
    controller_->addListener(controllerLife_, [this] { scrollToSelected(true); });
  }
  measure();
  // Needs the tab positions from measure(). New tabs jump into place, while later changes of
  // selection are animated.
  scrollToSelected(false);
  update();
}

void TabBarView::setStyle(TabBarStyle style) {
  style_ = style;
  measure();
  updateGeometry();
  update();
}

QFont TabBarView::fontFor(bool selected) const {
  QFont f = font();
  // Qt accepts only pixel sizes above zero, hence the floor of 1 after rounding.
  f.setPixelSize(std::max(1, int(std::lround(sp(selected ? style_.selectedFontSize : style_.fontSize)))));
  f.setWeight(selected ? style_.selectedWeight : style_.weight);
  return f;
}

// Lays the tabs end to end in unscrolled coordinates. Scrollable tabs take their text plus
// paddings, but at least the minimum width: text 40 with paddings of 10 and a minimum of 80 gives
// 80. Fixed tabs share the bar evenly, 300 px over 4 tabs being 75 each, so they depend on the
// bar's width and must be measured again on resize.
void TabBarView::measure() {
  const QFontMetricsF normal(fontFor(false)), selected(fontFor(true));
  const int n = int(titles_.size());
  lefts_.assign(size_t(n), 0);
  widths_.assign(size_t(n), 0);
  textWidths_.assign(size_t(n), 0);
  double x = 0;
  const double pad = su(style_.tabPadding);
  // A negative end padding means the same padding as at the start.
  const double padEnd = style_.tabPaddingEnd < 0 ? pad : su(style_.tabPaddingEnd);
  for (int i = 0; i < n; ++i) {
    // The wider of the two fonts counts, so selecting a tab does not shift its neighbours.
    const double tw = std::max(normal.horizontalAdvance(titles_[i]), selected.horizontalAdvance(titles_[i]));
    textWidths_[size_t(i)] = tw;
    const double w = style_.scrollable ? std::max(tw + pad + padEnd, su(style_.minTabWidth))
                                       : (n ? double(width()) / n : 0);
    lefts_[size_t(i)] = x;
    widths_[size_t(i)] = w;
    x += w;
  }
  total_ = x;
  // Clamps the old position again, as the row may have become shorter.
  setScrollX(scrollX_);
}

QSize TabBarView::sizeHint() const {
  return QSize(int(std::ceil(total_)), std::max(1, int(std::lround(su(style_.height)))));
}

void TabBarView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  measure();
  scrollToSelected(false);
}

QRect TabBarView::tabRect(int index) const {
  if (index < 0 || index >= int(lefts_.size())) return QRect();
  // Rounded outward to whole pixels, so neighbours can overlap by a column; tabAt() gives that
  // column to the left one.
  return QRectF(lefts_[size_t(index)] - scrollX_, 0, widths_[size_t(index)], height()).toAlignedRect();
}

// For a tab at 0, 100 wide, with paddings 10 and 20 and text 40, the label starts at 10 + (100 -
// 30 - 40) / 2 = 25, centred between 10 and 80.
QRectF TabBarView::labelRect(int index) const {
  if (index < 0 || index >= int(lefts_.size())) return QRectF();
  const double pad = su(style_.tabPadding);
  const double padEnd = style_.tabPaddingEnd < 0 ? pad : su(style_.tabPaddingEnd);
  const double left = lefts_[size_t(index)] - scrollX_, w = widths_[size_t(index)];
  const double tw = textWidths_[size_t(index)];
  // A tab widened to its least width keeps its label centred in the room left by the paddings.
  const double x = left + pad + (w - pad - padEnd - tw) / 2;
  return QRectF(x, 0, tw, height());
}

// Blends centre and width between the two tabs around the animation value. At 1.25, centres of 100
// and 180 give 120, and widths of 40 and 60 give 45. The clamp keeps both indexes valid, and on
// the last tab both are the same.
QRectF TabBarView::indicatorRect() const {
  const int n = int(lefts_.size());
  if (n == 0 || !controller_) return QRectF();
  const double v = std::clamp(controller_->animationValue(), 0.0, double(n - 1));
  const int a = int(std::floor(v)), b = std::min(n - 1, a + 1);
  const double t = v - a;
  auto wide = [&](int i) {
    return style_.indicatorWidth > 0 ? su(style_.indicatorWidth)
                                     : textWidths_[size_t(i)] + 2 * su(style_.indicatorPadding) - style_.indicatorEndInsetPx;
  };
  // The end inset shortens only the right side, so the centre is found from the left edge: a label
  // from 50 to 90 with padding 5 and inset 4 gives an indicator from 45 to 91, centred at 68.
  auto centre = [&](int i) {
    const QRectF label = labelRect(i);
    return style_.indicatorWidth > 0 ? label.center().x() : label.left() - su(style_.indicatorPadding) + wide(i) / 2;
  };
  const double cx = centre(a) + (centre(b) - centre(a)) * t;
  const double w = wide(a) + (wide(b) - wide(a)) * t;
  const double h = su(style_.indicatorHeight);
  double top = height() - su(style_.indicatorBottom) - h;
  // An underline (drawn over the labels, thinner than the text) stays below the selected
  // label's strokes, however high the bar is laid out; a highlighter is drawn behind the
  // label's lower part on purpose and keeps its place.
  const QFontMetricsF metrics(fontFor(true));
  if (!style_.indicatorBehind && h < metrics.height()) {
    const double textBottom = (height() + metrics.height()) / 2;
    // In a bar 40 high with text 20 high the text ends at 30; an underline 3 high meant for 27 is
    // lowered to 30, but never past 37, where it would leave the bar.
    top = std::max(top, std::min(textBottom, height() - h));
  }
  return QRectF(cx - w / 2, top, w, h);
}

void TabBarView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (style_.indicatorBehind) paintIndicator(p);
  const double v = controller_ ? controller_->animationValue() : 0;
  const QColor off = pickThemeColor(style_.text), on = pickThemeColor(style_.selectedText);
  const QFont normal = fontFor(false), selected = fontFor(true);
  for (int i = 0; i < int(titles_.size()); ++i) {
    const QRect r = tabRect(i);
    if (r.right() < 0 || r.left() > width()) continue;
    // 1 on the selected tab, falling to 0 one tab away: at 1.25 tab 1 has 0.75 and tab 2 has 0.25.
    // The colour blends by this share, while the font switches once it exceeds one half.
    const double near = std::max(0.0, 1 - std::abs(v - i));
    p.setFont(near > 0.5 ? selected : normal);
    p.setPen(lerpColor(off, on, near));
    // The label's box is as wide as its wider weight: a little room keeps either from clipping.
    p.drawText(labelRect(i).adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextDontClip, titles_[i]);
  }
  if (!style_.indicatorBehind) paintIndicator(p);
}

void TabBarView::paintIndicator(QPainter& p) const {
  const QRectF ind = indicatorRect();
  if (ind.isEmpty()) return;
  p.setPen(Qt::NoPen);
  const QColor colour = pickThemeColor(style_.indicator);
  if (style_.indicatorFades) {
    QLinearGradient fade(ind.topLeft(), ind.topRight());
    fade.setColorAt(0, colour);
    QColor clear = colour;
    // The same colour at zero alpha, so only the opacity changes along the indicator.
    clear.setAlpha(0);
    fade.setColorAt(1, clear);
    p.setBrush(fade);
  } else {
    p.setBrush(colour);
  }
  p.drawRoundedRect(ind, ind.height() / 2, ind.height() / 2);
}

int TabBarView::tabAt(QPoint pos) const {
  for (int i = 0; i < int(lefts_.size()); ++i)
    if (tabRect(i).contains(pos)) return i;
  return -1;
}

void TabBarView::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton ? tabAt(e->position().toPoint()) : -1;
  e->accept();
}

void TabBarView::mouseReleaseEvent(QMouseEvent* e) {
  const int i = tabAt(e->position().toPoint());
  // A tap must be pressed and released on the same tab; the check for i >= 0 keeps two misses,
  // both -1, from counting as one.
  const bool tap = e->button() == Qt::LeftButton && i >= 0 && i == pressed_;
  pressed_ = -1;
  if (!tap) return;
  if (controller_) controller_->animateTo(i);
  // Told also when the tapped tab was already selected or no controller is set.
  tapped_.notify(i);
}

void TabBarView::wheelEvent(QWheelEvent* e) {
  if (maxScrollX() <= 0) {
    // An ignored wheel event goes on to the parent, so a page around a bar with nothing to scroll
    // can still scroll.
    e->ignore();
    return;
  }
  const QPoint d = e->angleDelta();
  // Qt reports 120 for one wheel notch, so a notch moves the row by 120 units; the axis with the
  // larger movement decides.
  const double step = (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 120.0 * su(120);
  // A scroll still running would overwrite the new position at its next step.
  scroll_->stop();
  setScrollX(scrollX_ - step);
  e->accept();
}

double TabBarView::maxScrollX() const { return std::max(0.0, total_ - width()); }

void TabBarView::setScrollX(double x) {
  const double clamped = std::clamp(x, 0.0, maxScrollX());
  if (clamped == scrollX_) return;
  scrollX_ = clamped;
  update();
}

// Centres the selected tab as far as the row allows: a tab at 300, 80 wide, in a bar of 200 gives
// 340 - 100 = 240, then clamped to the scroll range.
void TabBarView::scrollToSelected(bool animated) {
  if (!controller_ || !style_.scrollable) return;
  const int i = controller_->index();
  if (i < 0 || i >= int(lefts_.size())) return;
  const double target =
      std::clamp(lefts_[size_t(i)] + widths_[size_t(i)] / 2 - width() / 2.0, 0.0, maxScrollX());
  if (!animated) {
    scroll_->stop();
    setScrollX(target);
    return;
  }
  scrollFrom_ = scrollX_;
  scrollTarget_ = target;
  // Both ends are stored before the restart, since the value listener reads them.
  scroll_->setValue(0);
  scroll_->animateTo(1, kSettleMs, settleCurve());
}

// ---- TabPageView

class TabPageView::Area final : public QWidget {
 public:
  explicit Area(TabPageView* view) : QWidget(view), view_(view) {}

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // The pages are in no layout, so their geometry has to be set by hand whenever the area
    // changes size.
    view_->placePages();
  }

 private:
  TabPageView* view_;
};

TabPageView::TabPageView(QWidget* parent) : QWidget(parent) {
  bar_ = new TabBarView(this);
  area_ = new Area(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addWidget(area_, 1);
  enableDrag(area_, DragAxis::horizontal,
             {.canStart =
                  [this](double delta) {
                    if (!canSwipe()) return false;
                    // Swiped on past the first or the last page: an outer pager may take it.
                    const int i = controller_->index();
                    // A positive delta leads to the previous page and a negative one to the next.
                    return !((delta > 0 && i == 0) || (delta < 0 && i == controller_->length() - 1));
                  },
              .onStart = [this] {},
              .onUpdate = [this](double delta) { swipeBy(delta); },
              .onEnd = [this](double velocity) { releaseSwipe(velocity); }});
}

TabPageView::~TabPageView() { controllerLife_.release(); }

QWidget* TabPageView::pageArea() const { return area_; }

void TabPageView::setTabBarVisible(bool visible) { bar_->setVisible(visible); }

void TabPageView::setTabs(const QStringList& titles, std::shared_ptr<TabController> controller) {
  controllerLife_.release();
  // Deletion waits for the event loop, so code still running inside a page can finish first.
  for (QWidget* p : std::as_const(pages_)) p->deleteLater();
  pages_.clear();
  swiping_ = false;
  controller_ = std::move(controller);
  bar_->setTabs(titles, controller_);
  if (controller_) {
    controller_->animation().onValue(controllerLife_, [this] { placePages(); });
    controller_->addListener(controllerLife_, [this] {
      // Pages are placed before atRest(), which hides those out of view ahead of their delayed
      // deletion.
      placePages();
      if (controller_->isAtRest()) atRest();
    });
  }
  placePages();
}

void TabPageView::setPageBuilder(PageBuilder build) {
  build_ = std::move(build);
  // Shows pages that could not be built without a builder. Pages already made by an earlier
  // builder stay until setTabs() or atRest() drops them.
  placePages();
}

bool TabPageView::canSwipe() const {
  return swipeEnabled_ && controller_ && controller_->length() > 1 &&
         !controller_->indexIsChanging() && area_->width() > 0;
}

// Builds a page at most once while it is kept. A builder that returns null leaves no entry, so the
// next placement asks it again.
QWidget* TabPageView::ensurePage(int index) {
  if (!controller_ || index < 0 || index >= controller_->length()) return nullptr;
  if (QWidget* p = pages_.value(index)) return p;
  if (!build_) return nullptr;
  QWidget* p = build_(index);
  if (!p) return nullptr;
  p->setParent(area_);
  pages_.insert(index, p);
  return p;
}

// Works out a slot for each page in view, builds what is missing, then positions those pages and
// hides the rest. A slot is an offset in page widths: 0 fills the area, 1 is just off the right
// edge.
void TabPageView::placePages() {
  if (!controller_ || controller_->length() == 0) return;
  const int w = area_->width(), h = area_->height();
  const int index = controller_->index();
  const double v = controller_->animationValue();
  // Slot of each page to show, relative to the page in the middle (fractional while moving).
  QHash<int, double> shown;
  const int prev = controller_->previousIndex();
  if (controller_->indexIsChanging() && std::abs(prev - index) > 1) {
    // A jump over several tabs slides the old page out next to the new one, not past the
    // pages between.
    const double span = std::abs(prev - index);
    // Jumping from tab 0 to 3 with the value at 1.5, pos is -0.5: page 3 stands at slot 0.5 and
    // page 0 at -0.5, as if they were neighbours.
    const double pos = (v - index) / span;  // from ±1 to 0
    const int side = prev > index ? 1 : -1;
    shown.insert(index, -pos);
    // At the end of the jump the old page would be a full width away, so it gets no slot and is
    // hidden below.
    if (std::abs(pos) > 1e-6) shown.insert(prev, side - pos);
  } else {
    // Between neighbours two pages show: at 1.25, page 1 at -0.25 and page 2 at 0.75. On a whole
    // number both are the same page.
    const int a = int(std::floor(v)), b = int(std::ceil(v));
    shown.insert(a, a - v);
    if (b != a) shown.insert(b, b - v);
    if (!shown.contains(index) && std::abs(index - v) < 1) shown.insert(index, index - v);
  }
  // Building inserts into pages_, so it is finished before the loop that iterates over it.
  for (auto it = shown.constBegin(); it != shown.constEnd(); ++it) ensurePage(it.key());
  for (auto it = pages_.constBegin(); it != pages_.constEnd(); ++it) {
    QWidget* p = it.value();
    auto s = shown.constFind(it.key());
    if (s == shown.constEnd() || std::abs(*s) >= 1) {
      // isHidden() reads the page's own flag, so it also holds while the whole view is off screen,
      // when isVisible() would be false for every page.
      if (!p->isHidden()) p->hide();
      continue;
    }
    p->setGeometry(int(std::lround(*s * w)), 0, w, h);
    if (p->isHidden()) p->show();
  }
}

// Unless pages are kept alive, only the selected one survives; the others lose their widget state
// and are built anew when next shown.
void TabPageView::atRest() {
  if (keepAlive_ || !controller_) return;
  const int index = controller_->index();
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (it.key() != index) {
      it.value()->deleteLater();
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
}

// Moves the pages with the pointer, by at most one page per swipe: dragging 100 px left in a 400
// px area adds 0.25 to the offset.
void TabPageView::swipeBy(double delta) {
  if (!controller_ || area_->width() <= 0) return;
  if (!swiping_) {
    swiping_ = true;
    // Starts from where the pages stand now, so catching them while they still settle causes no
    // jump.
    swipeOffset_ = controller_->animationValue() - controller_->index();
  }
  swipeOffset_ -= delta / area_->width();
  const int index = controller_->index();
  // Not past the first or the last page.
  const double lo = index > 0 ? -1.0 : 0.0;
  const double hi = index < controller_->length() - 1 ? 1.0 : 0.0;
  swipeOffset_ = std::clamp(swipeOffset_, lo, hi);
  controller_->setOffset(swipeOffset_);
}

void TabPageView::releaseSwipe(double velocity) {
  if (!controller_ || !swiping_) return;
  swiping_ = false;
  const int index = controller_->index();
  int target = index;
  // A fling counts only in the direction already dragged: at offset 0.2 a velocity of -500 turns
  // to the next page, while +500 falls back.
  if (swipeOffset_ > 0.5 || (swipeOffset_ > 0 && velocity < -kFlingVelocity)) target = index + 1;
  if (swipeOffset_ < -0.5 || (swipeOffset_ < 0 && velocity > kFlingVelocity)) target = index - 1;
  target = std::clamp(target, 0, controller_->length() - 1);
  swipeOffset_ = 0;
  // A swipe that falls back keeps its index, so only the animation value is run back to it.
  if (target != index)
    controller_->animateTo(target);
  else
    controller_->animation().animateTo(index, kSettleMs, settleCurve());
}
