/*
 * Shows pages side by side around one fractional position, pos_, where 1.5 is half way between
 * pages 1 and 2. Drags, animations and jumps all go through setPos, which places the pages and
 * tells the controller when the nearest page changes. Timed turns call next, which animates
 * through moveTo. When looping, pos_ may run past either end until settled folds it back. The
 * controller and the carousel point at each other, and the controller's index_ outlasts changes of
 * items or view.
 */
#include "app/widgets/lists/carousel.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/list_bound.h"
#include "app/core/units.h"
#include "app/widgets/layout/drag_gesture.h"

namespace {
// A release this fast turns the page even short of half way.
constexpr double kCarouselFlingVelocity = 400;
}  // namespace

// ---- CarouselController

void CarouselController::animateToPage(int index) {
  // Without a view the page is only remembered; setController reads it on attaching, and
  // jumpToPage or setItems clamps it to the pages there are.
  if (view_)
    view_->animateToPage(index);
  else
    index_ = std::max(0, index);
}

void CarouselController::jumpToPage(int index) {
  if (view_)
    view_->jumpToPage(index);
  else
    index_ = std::max(0, index);
}

void CarouselController::nextPage() {
  if (view_) view_->next();
}

void CarouselController::previousPage() {
  if (view_) view_->previous();
}

void CarouselController::startAutoPlay() {
  if (view_) view_->start();
}

void CarouselController::stopAutoPlay() {
  if (view_) view_->stop();
}

// ---- dots

class Carousel::Dots final : public QWidget {
 public:
  explicit Dots(Carousel* c) : QWidget(c), carousel_(c) {
    // Clicks and drags on the strip reach the pages beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void place() {
    const CarouselDotStyle& s = carousel_->options_.dots;
    const int h = int(std::ceil(su(std::max(s.currentHeight, s.size))));
    const int bottom = int(std::lround(su(s.bottom)));
    setGeometry(0, carousel_->height() - bottom - h, carousel_->width(), h);
    setVisible(carousel_->options_.showDots && carousel_->count() > 1);
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CarouselDotStyle& s = carousel_->options_.dots;
    const int n = carousel_->count();
    const int current = carousel_->currentIndex();
    const double cw = su(s.currentWidth), ch = su(s.currentHeight), d = su(s.size), gap = su(s.gap);
    // One current dot plus a dot and a gap for each other page: widths 20 and 8 with gap 6 and 4
    // pages make 62, so in a width of 200 the row starts at 69.
    const double total = cw + (n - 1) * (d + gap);
    double x = (width() - total) / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
      const bool on = i == current;
      const double w = on ? cw : d, h = on ? ch : d;
      p.setBrush(on ? s.current : s.other);
      p.drawRoundedRect(QRectF(x, (height() - h) / 2, w, h), h / 2, h / 2);
      x += w + gap;
    }
  }

 private:
  Carousel* carousel_;
};

// ---- Carousel

Carousel::Carousel(CarouselOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), controller_(std::make_shared<CarouselController>()) {
  controller_->view_ = this;
  controller_->index_ = std::max(0, options_.initialPage);
  autoPlaying_ = options_.autoPlay;
  dots_ = new Dots(this);
  anim_.onValue(lifetime_, [this] { setPos(from_ + (to_ - from_) * anim_.value()); });
  anim_.onStatus(lifetime_, [this](AnimationStatus s) {
    if (s == AnimationStatus::completed) settled();
  });
  enableDrag(this, DragAxis::horizontal,
             {.canStart =
                  [this](double delta) {
                    // A positive delta pulls towards the previous page, so it is refused on the
                    // first page, and a negative one on the last.
                    if (count() < 2) return false;
                    if (loops()) return true;
                    const int i = currentIndex();
                    return !((delta > 0 && i == 0) || (delta < 0 && i == count() - 1));
                  },
              .onStart = [] {},
              .onUpdate = [this](double delta) { dragBy(delta); },
              .onEnd = [this](double velocity) { releaseDrag(velocity); }});
  Units::observe(lifetime_, [this] { dots_->place(); });
}

Carousel::~Carousel() {
  turnTimer_.release();
  lifetime_.release();
  anim_.stop();
  // The controller is shared and may outlive this carousel, or already serve another, whose
  // pointer must stay.
  if (controller_->view_ == this) controller_->view_ = nullptr;
}

void Carousel::setController(std::shared_ptr<CarouselController> controller) {
  if (!controller || controller == controller_) return;
  if (controller_->view_ == this) controller_->view_ = nullptr;
  controller_ = std::move(controller);
  controller_->view_ = this;
  // No page has index -1, so the jump notifies the new controller even if the page stays the same.
  shownIndex_ = -1;
  jumpToPage(controller_->index_);
}

void Carousel::setItems(int count, ItemBuilder build) {
  for (QWidget* w : items_)
    if (w) w->deleteLater();
  items_.clear();
  build_ = std::move(build);
  if (options_.buildVisibleOnly) {
    // A null entry is a page not built yet; placeItems builds it when it comes into view.
    items_.assign(size_t(build_ ? std::max(0, count) : 0), nullptr);
  } else {
    const int shown = build_ ? shownEntries(count, kMaxPages, "Carousel") : 0;
    for (int i = 0; i < shown; ++i) items_.push_back(buildItem(i));
  }
  anim_.stop();
  dragging_ = false;
  shownIndex_ = -1;
  // Keeps the current page across a change of items, or takes the last one if there are now fewer.
  pos_ = std::clamp(controller_->index_, 0, std::max(0, this->count() - 1));
  setPos(pos_);
  placeItems();
  dots_->place();
  scheduleTurn();
}

void Carousel::appendItems(int added) {
  if (added <= 0 || !build_) return;
  const int from = count();
  if (options_.buildVisibleOnly) {
    items_.resize(size_t(from + added), nullptr);
  } else {
    const int shown = shownEntries(from + added, kMaxPages, "Carousel");
    for (int i = from; i < shown; ++i) items_.push_back(buildItem(i));
  }
  placeItems();
  dots_->place();
  scheduleTurn();
}

QWidget* Carousel::buildItem(int index) {
  QWidget* w = build_ ? build_(index) : nullptr;
  // A null result must not stay in items_, where it would pass for a page still to be built.
  if (!w) w = new QWidget();
  w->setParent(this);
  return w;
}

void Carousel::setViewportFraction(double fraction) {
  if (fraction == options_.viewportFraction) return;
  options_.viewportFraction = fraction;
  placeItems();
}

int Carousel::builtCount() const {
  return int(std::count_if(items_.begin(), items_.end(), [](QWidget* w) { return w != nullptr; }));
}

QWidget* Carousel::item(int index) const {
  return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

int Carousel::wrap(int i) const {
  const int n = count();
  // In C++ the remainder keeps the sign of i: for 5 pages, -1 gives -1, then 4 after adding n; the
  // second remainder brings 5 and above back into range.
  return n > 0 ? ((i % n) + n) % n : 0;
}

int Carousel::currentIndex() const {
  if (count() == 0) return 0;
  const int i = int(std::lround(pos_));
  return loops() ? wrap(i) : std::clamp(i, 0, count() - 1);
}

double Carousel::pageWidth() const {
  return width() * std::clamp(options_.viewportFraction, 0.05, 1.0);
}

double Carousel::pageHeight() const {
  const CarouselDotStyle& s = options_.dots;
  if (!s.belowPages || !options_.showDots || count() < 2) return height();
  return std::max(0.0, height() - su(std::max(s.currentHeight, s.size)) - 2 * su(s.bottom));
}

void Carousel::setPos(double pos) {
  pos_ = pos;
  placeItems();
  const int idx = currentIndex();
  // The index is stored before the notification, so listeners already read the new page from the
  // controller.
  if (idx != shownIndex_ && count() > 0) {
    shownIndex_ = idx;
    controller_->index_ = idx;
    dots_->update();
    controller_->changed_.notify(idx);
  }
}

void Carousel::placeItems() {
  const int n = count();
  const double w = width(), h = pageHeight(), pw = pageWidth();
  const double f = std::clamp(options_.viewportFraction, 0.05, 1.0);
  for (int k = 0; k < n; ++k) {
    QWidget* item = items_[size_t(k)];
    double d = k - pos_;
    // With 5 pages at position 4.6, page 0 has d = -4.6, which becomes 0.4: it appears to the
    // right of page 4.
    if (loops()) d -= n * std::round(d / n);  // the nearest copy of a looping page
    // At a fraction of 0.8 a page shrinks from full size in the centre to 0.9 half a page away and
    // 0.8 from one page on.
    const double scale = options_.enlargeCenter ? 1 - (1 - f) * std::min(1.0, std::abs(d)) : 1;
    const double cx = w / 2 + d * pw;
    const double iw = pw * scale, ih = h * scale;
    const double left = cx - iw / 2;
    if (left + iw <= 0.5 || left >= w - 0.5 || pw <= 0) {
      // A hidden page within one page of the centre is kept, so small drags back and forth do not
      // rebuild it.
      if (item && options_.buildVisibleOnly && std::abs(d) > 1) {
        items_[size_t(k)] = nullptr;
        item->hide();
        item->deleteLater();
      } else if (item && !item->isHidden()) {
        item->hide();
      }
      continue;
    }
    if (!item) item = items_[size_t(k)] = buildItem(k);
    item->setGeometry(QRectF(left, (h - ih) / 2, iw, ih).toAlignedRect());
    if (item->isHidden()) item->show();
  }
  // Pages built above were added on top of the dots.
  dots_->raise();
}

void Carousel::moveTo(double target) {
  anim_.stop();
  from_ = pos_;
  to_ = target;
  // With no distance to cover there is nothing to animate, but a looping position may still need
  // folding back.
  if (from_ == to_) {
    settled();
    return;
  }
  anim_.setValue(0);
  anim_.animateTo(1, options_.transitionMs, options_.curve);
}

void Carousel::settled() {
  // With 5 pages, turning on from page 4 ends at 5, which looks the same as 0; going to 0 changes
  // neither the picture nor the index, so nobody is notified.
  if (loops()) {
    // Back to the page's own place, so the position stays small.
    const double wrapped = wrap(int(std::lround(pos_)));
    if (wrapped != pos_) setPos(wrapped);
  }
}

void Carousel::scheduleTurn() {
  // Dropping the old timer first starts a full interval again and keeps two from running at once.
  turnTimer_.release();
  if (!autoPlaying_ || count() < 2 || dragging_) return;
  appClock().every(options_.intervalMs, turnTimer_, [this] { next(); });
}

void Carousel::animateToPage(int index) {
  if (count() == 0) {
    controller_->index_ = std::max(0, index);
    return;
  }
  index = std::clamp(index, 0, count() - 1);
  const int base = int(std::lround(anim_.isAnimating() ? to_ : pos_));
  if (!loops()) {
    moveTo(index);
    return;
  }
  // Takes the shorter way round: from page 4 of 5 to page 0, delta is -4 and becomes 1, so the
  // move goes on to 5 instead of back through all pages.
  int delta = index - wrap(base);
  const int n = count();
  if (delta > n / 2) delta -= n;
  if (delta < -n / 2) delta += n;
  moveTo(base + delta);
}

void Carousel::jumpToPage(int index) {
  anim_.stop();
  if (count() == 0) {
    controller_->index_ = std::max(0, index);
    return;
  }
  setPos(std::clamp(index, 0, count() - 1));
}

void Carousel::next() {
  if (count() < 2) return;
  // Counts from the running animation's target, so a second call during a turn from 1 to 2 goes on
  // to 3.
  const int base = int(std::lround(anim_.isAnimating() ? to_ : pos_));
  // Without looping the turn after the last page goes back to the first.
  moveTo(loops() ? base + 1 : (base + 1 >= count() ? 0 : base + 1));
}

void Carousel::previous() {
  if (count() < 2) return;
  const int base = int(std::lround(anim_.isAnimating() ? to_ : pos_));
  moveTo(loops() ? base - 1 : std::max(0, base - 1));
}

void Carousel::start() {
  autoPlaying_ = true;
  scheduleTurn();
}

void Carousel::stop() {
  // Ends only the timed turns; a transition already running finishes.
  autoPlaying_ = false;
  turnTimer_.release();
}

void Carousel::dragBy(double delta) {
  const double pw = pageWidth();
  if (count() < 2 || pw <= 0) return;
  if (!dragging_) {
    dragging_ = true;
    anim_.stop();
    turnTimer_.release();  // the clock waits while the user holds the pages
  }
  // Pages follow the pointer, so moving left raises the position: -60 on a page 300 wide takes 1
  // to 1.2.
  double p = pos_ - delta / pw;
  if (!loops()) p = std::clamp(p, 0.0, double(count() - 1));
  setPos(p);
}

void Carousel::releaseDrag(double velocity) {
  if (!dragging_) return;
  dragging_ = false;
  // A slow release goes to the nearest page, a fast one on in its direction: from 1.2 a slow
  // release returns to 1, while -500 goes to 2.
  double target = std::round(pos_);
  if (velocity < -kCarouselFlingVelocity) target = std::ceil(pos_);
  if (velocity > kCarouselFlingVelocity) target = std::floor(pos_);
  if (!loops()) target = std::clamp(target, 0.0, double(count() - 1));
  moveTo(target);
  // dragging_ is already cleared above; otherwise no timer would start.
  scheduleTurn();
}

void Carousel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The position counts in pages, not pixels, so a new size needs only a new placing.
  placeItems();
  dots_->place();
}
