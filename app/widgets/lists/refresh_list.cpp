#include "app/widgets/lists/refresh_list.h"

#include <QtCore/QMetaObject>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/paint/colors.h"
#include "app/widgets/layout/drag_gesture.h"
#include "app/widgets/lists/masonry_grid.h"

namespace {

constexpr ColorPair kIndicatorText{argb(0xFF999999), argb(0xFF8A8A8A)};
constexpr ColorPair kThumbColor{argb(0x40000000), argb(0x4DFFFFFF)};
constexpr int kIndicatorFontPx = 14;
constexpr int kIconPx = 16;
constexpr int kThumbWidthPx = 4;
constexpr int kThumbMinPx = 24;

// How much of a drag an overscrolled list still follows: less the further it is pulled.
double frictionFactor(double overscrollFraction) {
  const double f = 1 - std::clamp(overscrollFraction, 0.0, 1.0);
  return 0.52 * f * f;
}

// The turning arc of a busy indicator, one turn a second.
void paintSpinner(QPainter& p, QRectF box, QColor color) {
  const int angle = int((appClock().nowMs() % 1000) * 360 / 1000);
  QPen pen(color, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawArc(box.adjusted(1, 1, -1, -1), -angle * 16, 270 * 16);
}

void paintArrow(QPainter& p, QRectF box, QColor color, bool up) {
  QPen pen(color, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const double cx = box.center().x();
  const double top = box.top() + 2, bottom = box.bottom() - 2, arm = box.width() / 3;
  p.drawLine(QPointF(cx, top), QPointF(cx, bottom));
  const double tip = up ? top : bottom;
  const double back = up ? tip + arm : tip - arm;
  p.drawLine(QPointF(cx, tip), QPointF(cx - arm, back));
  p.drawLine(QPointF(cx, tip), QPointF(cx + arm, back));
}

void paintCheck(QPainter& p, QRectF box, QColor color, bool ok) {
  QPen pen(color, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  if (ok) {
    p.drawPolyline(QPolygonF({QPointF(box.left() + 2, box.center().y()),
                              QPointF(box.left() + box.width() * 0.42, box.bottom() - 3),
                              QPointF(box.right() - 2, box.top() + 3)}));
  } else {
    p.drawLine(box.topLeft() + QPointF(3, 3), box.bottomRight() - QPointF(3, 3));
    p.drawLine(box.topRight() + QPointF(-3, 3), box.bottomLeft() + QPointF(3, -3));
  }
}

// An icon and a text, centred as one row.
void paintIndicator(QPainter& p, const QRect& r, const QString& text,
                    const std::function<void(QRectF)>& icon) {
  QFont f = p.font();
  f.setPixelSize(kIndicatorFontPx);
  p.setFont(f);
  const QColor color = pickThemeColor(kIndicatorText);
  const int textW = p.fontMetrics().horizontalAdvance(text);
  const int gap = icon ? 8 : 0;
  const int total = (icon ? kIconPx : 0) + gap + textW;
  const int x = r.left() + (r.width() - total) / 2;
  if (icon) icon(QRectF(x, r.center().y() - kIconPx / 2.0, kIconPx, kIconPx));
  p.setPen(color);
  p.drawText(QRect(x + (icon ? kIconPx : 0) + gap, r.top(), textW + 2, r.height()),
             Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace

// ---- texts

RefreshTexts RefreshTexts::chinese() {
  return RefreshTexts{
      QStringLiteral("下拉刷新"),   QStringLiteral("松开刷新"),     QStringLiteral("正在刷新…"),
      QStringLiteral("刷新完成"),   QStringLiteral("刷新失败"),     QStringLiteral("上拉加载更多"),
      QStringLiteral("正在加载…"), QStringLiteral("没有更多了"),   QStringLiteral("加载失败，点击重试")};
}

RefreshTexts RefreshTexts::english() {
  return RefreshTexts{QStringLiteral("Pull to refresh"), QStringLiteral("Release to refresh"),
                      QStringLiteral("Refreshing..."),   QStringLiteral("Refresh completed"),
                      QStringLiteral("Refresh failed"),  QStringLiteral("Pull to load more"),
                      QStringLiteral("Loading..."),      QStringLiteral("No more data"),
                      QStringLiteral("Load failed, tap to retry")};
}

namespace {
RefreshTexts& currentTexts() {
  static RefreshTexts texts = RefreshTexts::chinese();
  return texts;
}
}  // namespace

const RefreshTexts& RefreshTexts::current() { return currentTexts(); }
void RefreshTexts::setCurrent(RefreshTexts texts) { currentTexts() = std::move(texts); }

// ---- RefreshController

RefreshController::~RefreshController() { completeWaiting(false); }

Task<bool> RefreshController::requestRefresh() {
  if (!view_) return Task<bool>::ready(false);
  return view_->requestRefresh();
}

void RefreshController::finishRefresh(bool success) {
  if (header_ != RefreshHeaderState::refreshing) {
    // A reload without the header: the list may page again.
    if (std::exchange(reloading_, false)) changed_.notify();
    return;
  }
  reloading_ = false;
  // Without a view nothing shows the result: straight back to idle.
  setHeader(!view_ ? RefreshHeaderState::idle
                   : success ? RefreshHeaderState::completed : RefreshHeaderState::failed);
  completeWaiting(true);
}

void RefreshController::finishLoad(bool noMore) {
  failed_ = false;
  const LoadFooterState next = noMore ? LoadFooterState::noMore : LoadFooterState::idle;
  // Told only the failure is over (the footer's state stays): the footer still changes.
  if (std::exchange(failureShown_, false) && footer_ == next) changed_.notify();
  setFooter(next);
}

void RefreshController::failLoad() {
  failed_ = true;
  if (!std::exchange(failureShown_, true) && footer_ == LoadFooterState::idle) changed_.notify();
  setFooter(LoadFooterState::idle);
}

void RefreshController::beginLoad() {
  if (footer_ == LoadFooterState::idle) setFooter(LoadFooterState::loading);
}

std::shared_ptr<RefreshController> RefreshController::awaitingFirstLoad() {
  auto controller = std::make_shared<RefreshController>();
  controller->beginLoad();
  return controller;
}

void endFirstLoad(RefreshController& controller, bool received) {
  if (received)
    controller.finishLoad(false);
  else
    controller.failLoad();
}

void RefreshController::resetNoMore() {
  reloading_ = true;
  failed_ = false;
  // The list starts over from page 1: the page that failed is no longer the next one.
  if (std::exchange(failureShown_, false) && footer_ == LoadFooterState::idle) changed_.notify();
  if (footer_ == LoadFooterState::noMore) setFooter(LoadFooterState::idle);
}

void RefreshController::setHeader(RefreshHeaderState s) {
  if (header_ == s) return;
  header_ = s;
  changed_.notify();
}

void RefreshController::setFooter(LoadFooterState s) {
  if (footer_ == s) return;
  // A load on its way, or the end: the failure is no longer what the footer says.
  if (s != LoadFooterState::idle) failureShown_ = false;
  footer_ = s;
  changed_.notify();
}

void RefreshController::completeWaiting(bool value) {
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& c : waiting) c.complete(value);
}

// ---- header, footer, thumb

namespace {

// What the header and the footer share: a strip over the list that repaints each frame while
// its spinner turns.
class IndicatorStrip : public QWidget {
 public:
  explicit IndicatorStrip(QWidget* list) : QWidget(list) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void spin(bool busy) {
    if (busy && !spin_.isActive()) spin_.start();
    if (!busy) spin_.stop();
    update();
  }

 private:
  Ticker spin_{[this](qint64) {
    if (isVisible()) update();
  }};
};

}  // namespace

class RefreshList::Header final : public IndicatorStrip {
 public:
  explicit Header(RefreshList* list) : IndicatorStrip(list), list_(list) {}
  void stateChanged() { spin(list_->headerState() == RefreshHeaderState::refreshing); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = pickThemeColor(kIndicatorText);
    const QString text = list_->headerText();
    switch (list_->headerState()) {
      case RefreshHeaderState::idle:
        paintIndicator(p, rect(), text, [&](QRectF b) { paintArrow(p, b, c, false); });
        break;
      case RefreshHeaderState::canRefresh:
        paintIndicator(p, rect(), text, [&](QRectF b) { paintArrow(p, b, c, true); });
        break;
      case RefreshHeaderState::refreshing:
        paintIndicator(p, rect(), text, [&](QRectF b) { paintSpinner(p, b, c); });
        break;
      case RefreshHeaderState::completed:
        paintIndicator(p, rect(), text, [&](QRectF b) { paintCheck(p, b, c, true); });
        break;
      case RefreshHeaderState::failed:
        paintIndicator(p, rect(), text, [&](QRectF b) { paintCheck(p, b, c, false); });
        break;
    }
  }

 private:
  RefreshList* list_;
};

class RefreshList::Footer final : public IndicatorStrip {
 public:
  explicit Footer(RefreshList* list) : IndicatorStrip(list), list_(list) {}
  void stateChanged() {
    // Only the failed page's footer takes taps; otherwise presses go to the list below.
    const bool tappable = list_->controller()->showsLoadFailure();
    setAttribute(Qt::WA_TransparentForMouseEvents, !tappable);
    if (tappable)
      setCursor(Qt::PointingHandCursor);
    else
      unsetCursor();
    spin(list_->footerState() == LoadFooterState::loading);
  }
  QString shownText() const {
    const RefreshTexts& t = list_->texts_;
    switch (list_->footerState()) {
      case LoadFooterState::idle:
        return list_->controller()->showsLoadFailure() ? t.loadFailed : t.pullToLoad;
      case LoadFooterState::loading:
        return t.loading;
      case LoadFooterState::noMore:
        return t.noMore;
    }
    return QString();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = pickThemeColor(kIndicatorText);
    const QString text = shownText();
    switch (list_->footerState()) {
      case LoadFooterState::idle:
        if (list_->controller()->showsLoadFailure())
          paintIndicator(p, rect(), text, [&](QRectF b) { paintCheck(p, b, c, false); });
        else
          paintIndicator(p, rect(), text, [&](QRectF b) { paintArrow(p, b, c, true); });
        break;
      case LoadFooterState::loading:
        paintIndicator(p, rect(), text, [&](QRectF b) { paintSpinner(p, b, c); });
        break;
      case LoadFooterState::noMore:
        paintIndicator(p, rect(), text, nullptr);
        break;
    }
  }
  void mousePressEvent(QMouseEvent* e) override { e->setAccepted(e->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) list_->retryLoad();
  }

 private:
  RefreshList* list_;
};

// A slim scroll bar along the right edge; its thumb can be dragged.
class RefreshList::Thumb final : public QWidget {
 public:
  explicit Thumb(RefreshList* list) : QWidget(list), list_(list) {}
  bool pressed() const { return pressed_; }
  void place() {
    const double max = list_->maxScrollOffset();
    const int h = list_->height();
    if (max <= 0 || h <= 0 || list_->direction() == Qt::Horizontal) {
      hide();
      return;
    }
    const double total = h + max;
    thumbH_ = std::max(double(kThumbMinPx), h * h / total);
    const double t = std::clamp(list_->scrollOffset() / max, 0.0, 1.0);
    const int y = int(std::lround(t * (h - thumbH_)));
    setGeometry(list_->width() - kThumbWidthPx - 2, y, kThumbWidthPx, int(std::lround(thumbH_)));
    if (isHidden()) {
      show();
      raise();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pickThemeColor(kThumbColor));
    p.drawRoundedRect(rect(), kThumbWidthPx / 2.0, kThumbWidthPx / 2.0);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    pressY_ = e->globalPosition().y();
    pressOffset_ = list_->scrollOffset();
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!pressed_) return;
    const double room = list_->height() - thumbH_;
    if (room <= 0) return;
    list_->jumpTo(pressOffset_ + (e->globalPosition().y() - pressY_) * list_->maxScrollOffset() / room);
  }
  void mouseReleaseEvent(QMouseEvent*) override { pressed_ = false; }

 private:
  RefreshList* list_;
  double thumbH_ = 0;
  bool pressed_ = false;
  double pressY_ = 0;
  double pressOffset_ = 0;
};

// ---- RefreshList

RefreshList::RefreshList(QWidget* parent, Qt::Orientation direction)
    : QWidget(parent),
      direction_(direction),
      controller_(std::make_shared<RefreshController>()),
      texts_(RefreshTexts::current()),
      scroll_(std::make_unique<AnimationController>(kRequestScrollMs)),
      springTicker_(std::make_unique<Ticker>([this](qint64 elapsed) {
        if (!spring_) return;
        const double t = elapsed / 1000.0;
        if (spring_->isDone(t)) {
          const double end = spring_->end();
          springTicker_->stop();
          spring_.reset();
          setPixels(end, true);
        } else {
          setPixels(spring_->x(t), true);
        }
      })) {
  header_ = new Header(this);
  footer_ = new Footer(this);
  thumb_ = new Thumb(this);
  header_->hide();
  footer_->hide();
  thumb_->hide();
  attach();

  scroll_->onValue(lifetime_, [this] {
    setPixels(scrollFrom_ + (scrollTo_ - scrollFrom_) * scroll_->value(), true);
  });
  scroll_->onStatus(lifetime_, [this](AnimationStatus s) {
    if (s != AnimationStatus::completed) return;
    if (requestPending_) {
      requestPending_ = false;
      enterRefreshing();
    } else if (!dragging_) {
      settle();
    }
  });

  enableDrag(this, direction_ == Qt::Horizontal ? DragAxis::horizontal : DragAxis::vertical,
             {.canStart =
                  [this](double delta) {
                    if (requestPending_ || thumb_->pressed()) return false;
                    // Pulled down at its top without a refresh: the sheet or page around it
                    // may take the drag.
                    return !(delta > 0 && pixels_ <= 0 && !refreshEnabled_);
                  },
              .onStart = [this] { stopMotion(); },
              .onUpdate = [this](double delta) { dragBy(delta); },
              .onEnd = [this](double) { releaseDrag(); }});
}

RefreshList::~RefreshList() {
  requestTimer_.release();
  headerTimer_.release();
  wheelTimer_.release();
  controllerLife_.release();
  lifetime_.release();
  springTicker_->stop();
  scroll_->stop();
  if (controller_->view_ == this) controller_->view_ = nullptr;
  // A requested refresh that has not started yet cannot start any more.
  if (requestPending_) controller_->completeWaiting(false);
}

QSize RefreshList::sizeHint() const { return QSize(375, 600); }

void RefreshList::setContent(QWidget* content) {
  if (content_ == content) return;
  if (content_) {
    content_->removeEventFilter(this);
    content_->deleteLater();
  }
  content_ = content;
  if (content_) {
    content_->setParent(this);
    content_->installEventFilter(this);
    content_->show();
    content_->lower();
    // A card that grew above the view, or a new width, moves the cards, not what the user sees.
    if (auto* grid = dynamic_cast<MasonryGrid*>(content_.data()))
      grid->onShifted([this](double shift) { followContent(shift); });
  }
  measureContent();
}

void RefreshList::setController(std::shared_ptr<RefreshController> controller) {
  if (!controller || controller == controller_) return;
  requestTimer_.release();
  if (requestPending_) {
    requestPending_ = false;
    scroll_->stop();
    controller_->completeWaiting(false);
  }
  if (controller_->view_ == this) controller_->view_ = nullptr;
  controller_ = std::move(controller);
  const RefreshHeaderState h = controller_->headerState();
  // A list that is refreshing (or showing its result) keeps its header in the layout.
  headerExtent_ = (h == RefreshHeaderState::refreshing || h == RefreshHeaderState::completed ||
                   h == RefreshHeaderState::failed)
                      ? kHeaderHeightPx
                      : 0;
  if (h == RefreshHeaderState::canRefresh) controller_->setHeader(RefreshHeaderState::idle);
  attach();
  measureContent();
}

void RefreshList::attach() {
  if (controller_->view_ && controller_->view_ != this) {
    // One list shows a controller at a time: the newest.
    controller_->view_->controllerLife_.release();
  }
  controller_->view_ = this;
  controllerLife_.release();
  headerTimer_.release();
  controller_->onChange(controllerLife_, [this] { controllerChanged(); });
  controllerChanged();
}

void RefreshList::controllerChanged() {
  const RefreshHeaderState h = controller_->headerState();
  if ((h == RefreshHeaderState::completed || h == RefreshHeaderState::failed) &&
      headerTimer_.empty()) {
    appClock().after(completedShowMs_, headerTimer_, [this] { hideHeader(); });
  }
  if (h == RefreshHeaderState::idle && headerExtent_ > 0) hideHeader();
  // A refresh starts the list over: a page that failed before may be asked for again.
  if (h == RefreshHeaderState::refreshing) {
    controller_->failed_ = false;
    controller_->failureShown_ = false;
  }
  header_->stateChanged();
  footer_->stateChanged();
  layoutChildren();
  postFill();
}

void RefreshList::setLoadMoreEnabled(bool on) {
  loadMoreEnabled_ = on;
  layoutChildren();
  postFill();
}

void RefreshList::setTexts(RefreshTexts texts) {
  texts_ = std::move(texts);
  header_->update();
  footer_->update();
}

int RefreshList::viewExtent() const { return direction_ == Qt::Horizontal ? width() : height(); }

int RefreshList::footerExtent() const {
  // Across a strip the footer needs room for its text.
  return direction_ == Qt::Horizontal ? 2 * kFooterHeightPx : kFooterHeightPx;
}

bool RefreshList::isFooterShown() const {
  // A failed page shows below short content too, or nothing would tell of it.
  return loadMoreEnabled_ && content_ && contentHeight_ > 0 &&
         (contentHeight_ >= viewExtent() || controller_->showsLoadFailure());
}

QWidget* RefreshList::footerWidget() const { return footer_; }

QString RefreshList::headerText() const {
  switch (headerState()) {
    case RefreshHeaderState::idle:
      return texts_.pullToRefresh;
    case RefreshHeaderState::canRefresh:
      return texts_.releaseToRefresh;
    case RefreshHeaderState::refreshing:
      return texts_.refreshing;
    case RefreshHeaderState::completed:
      return texts_.refreshed;
    case RefreshHeaderState::failed:
      return texts_.refreshFailed;
  }
  return QString();
}

QString RefreshList::footerText() const { return footer_->shownText(); }

bool RefreshList::retryLoad() {
  if (!onLoadMore_ || !controller_->showsLoadFailure() || controller_->isRefreshing() || controller_->isReloading())
    return false;
  log("RefreshList asks for the failed page again");
  controller_->failed_ = false;
  controller_->setFooter(LoadFooterState::loading);
  runLoadMore();
  return true;
}

double RefreshList::maxScrollOffset() const {
  const double footer = isFooterShown() ? footerExtent() : 0;
  return std::max(0.0, headerExtent_ + contentHeight_ + footer - viewExtent());
}

void RefreshList::jumpTo(double offset) {
  stopMotion();
  setPixels(std::clamp(offset, 0.0, maxScrollOffset()), true);
}

void RefreshList::animateTo(double offset, int durationMs) {
  if (requestPending_) return;
  stopMotion();
  scrollFrom_ = pixels_;
  scrollTo_ = std::clamp(offset, 0.0, maxScrollOffset());
  scroll_->setValue(0);
  scroll_->animateTo(1, durationMs, Curve::easeInOut());
}

void RefreshList::followContent(double delta) {
  if (placing_) {
    // Told while the content is being placed (its new width): followed once it is.
    pendingFollow_ += delta;
    return;
  }
  measureContent();
  if (dragging_ || requestPending_ || pixels_ <= 0) return;
  setPixels(std::clamp(pixels_ + delta, 0.0, maxScrollOffset()), false);
}

Task<bool> RefreshList::requestRefresh() {
  if (controller_->isRefreshing() || requestPending_) return Task<bool>::ready(true);
  Completer<bool> done;
  controller_->waiting_.push_back(done);
  requestPending_ = true;
  appClock().after(kRequestDelayMs, requestTimer_, [this] {
    stopMotion();
    dragging_ = false;
    scrollFrom_ = pixels_;
    scrollTo_ = -0.0001;  // just above the top, so the header takes over from there
    scroll_->setValue(0);
    scroll_->animateTo(1, kRequestScrollMs, Curve::linear());
  });
  return done.task();
}

void RefreshList::setPixels(double pixels, bool fromScroll) {
  if (pixels == pixels_) return;
  pixels_ = pixels;
  if (dragging_ && headerExtent_ == 0 && refreshEnabled_) {
    const RefreshHeaderState h = controller_->headerState();
    if (h == RefreshHeaderState::idle || h == RefreshHeaderState::canRefresh)
      controller_->setHeader(-pixels_ >= kHeaderHeightPx ? RefreshHeaderState::canRefresh
                                                         : RefreshHeaderState::idle);
  }
  layoutChildren();
  if (fromScroll) maybeLoadMore();
  scrolled_.notify();
}

namespace {

// Widgets added to a shown widget's layout are shown by Qt a turn later, and until then its
// size leaves them out: rows a screen has just rebuilt would measure as the margins alone.
// Shown now, as they are about to be (not those the screen hid).
void showRowsQtIsAboutToShow(QWidget* content) {
  QLayout* layout = content->layout();
  if (!layout || !content->isVisible()) return;
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* row = layout->itemAt(i)->widget();
    if (row && row->isHidden() && !row->testAttribute(Qt::WA_WState_ExplicitShowHide)) row->show();
  }
}

}  // namespace

void RefreshList::measureContent() {
  double h = 0;
  if (content_) {
    showRowsQtIsAboutToShow(content_);
    if (direction_ == Qt::Horizontal) {
      h = std::max(content_->sizeHint().width(), content_->minimumWidth());
    } else {
      const int hfw = content_->hasHeightForWidth() ? content_->heightForWidth(width()) : -1;
      h = hfw >= 0 ? hfw : content_->sizeHint().height();
      h = std::max(h, double(content_->minimumHeight()));
    }
  }
  h = std::max(0.0, h);
  // Something changed since a page failed: worth asking for it again.
  if (h != contentHeight_ || viewExtent() != measuredView_) controller_->failed_ = false;
  contentHeight_ = h;
  measuredView_ = viewExtent();
  // Content that shrank under a list at rest: stay in range without a bounce.
  if (!dragging_ && !spring_ && !scroll_->isAnimating() && pixels_ > maxScrollOffset())
    setPixels(maxScrollOffset(), false);
  layoutChildren();
  postFill();
}

void RefreshList::layoutChildren() {
  const bool across = direction_ == Qt::Horizontal;
  const int w = across ? height() : width();
  // Along the list: (start, extent) placed down or across.
  auto place = [&](QWidget* child, int start, int extent) {
    child->setGeometry(across ? QRect(start, 0, extent, w) : QRect(0, start, w, extent));
  };
  const double top = headerExtent_ - pixels_;
  const int topPx = int(std::lround(top));
  if (top > 0.5) {
    place(header_, topPx - kHeaderHeightPx, kHeaderHeightPx);
    if (header_->isHidden()) header_->show();
  } else if (!header_->isHidden()) {
    header_->hide();
  }
  if (content_) {
    placing_ = true;
    place(content_, topPx, int(std::lround(contentHeight_)));
    placing_ = false;
  }
  if (isFooterShown()) {
    place(footer_, topPx + int(std::lround(contentHeight_)), footerExtent());
    if (footer_->isHidden()) footer_->show();
  } else if (!footer_->isHidden()) {
    footer_->hide();
  }
  thumb_->place();
  if (const double follow = std::exchange(pendingFollow_, 0.0); follow != 0) followContent(follow);
}

void RefreshList::stopMotion() {
  springTicker_->stop();
  spring_.reset();
  if (!requestPending_) scroll_->stop();
}

void RefreshList::springTo(double target, double velocity) {
  springTicker_->stop();
  spring_.emplace(kBounceSpring, pixels_, target, velocity);
  springTicker_->start();
}

void RefreshList::settle(double velocity) {
  const double target = std::clamp(pixels_, 0.0, maxScrollOffset());
  if (std::abs(pixels_ - target) < 0.01) {
    stopMotion();
    setPixels(target, false);
    return;
  }
  springTo(target, velocity);
}

void RefreshList::dragBy(double delta) {
  dragging_ = true;
  stopMotion();
  double d = delta;
  const double max = maxScrollOffset();
  const double h = std::max(1, viewExtent());
  // Further out of range the list follows less and less.
  if (pixels_ < 0 && delta > 0) d *= frictionFactor(-pixels_ / h);
  if (pixels_ > max && delta < 0) d *= frictionFactor((pixels_ - max) / h);
  if (!refreshEnabled_ && pixels_ - d < 0 && headerExtent_ == 0) d = std::min(d, pixels_ + 0.0);
  setPixels(pixels_ - d, true);
}

void RefreshList::releaseDrag() {
  dragging_ = false;
  if (controller_->headerState() == RefreshHeaderState::canRefresh) {
    enterRefreshing();
    return;
  }
  settle();
}

void RefreshList::enterRefreshing() {
  stopMotion();
  headerTimer_.release();
  const bool reveal = pixels_ <= headerExtent_;  // the top of the list is in view
  if (headerExtent_ == 0) {
    // The header joins the layout; the content stays where it is on screen.
    headerExtent_ = kHeaderHeightPx;
    pixels_ += kHeaderHeightPx;
  }
  controller_->setHeader(RefreshHeaderState::refreshing);
  layoutChildren();
  if (reveal && pixels_ != 0) springTo(0, 0);
  runRefresh();
}

void RefreshList::hideHeader() {
  headerTimer_.release();
  if (headerExtent_ > 0) {
    headerExtent_ = 0;
    pixels_ -= kHeaderHeightPx;
  }
  const RefreshHeaderState h = controller_->headerState();
  if (h == RefreshHeaderState::completed || h == RefreshHeaderState::failed)
    controller_->setHeader(RefreshHeaderState::idle);
  layoutChildren();
  if (!dragging_) settle();
}

void RefreshList::maybeLoadMore() {
  if (!onLoadMore_ || !isFooterShown()) return;
  // During a reload the next page would be asked as page 1 again.
  if (controller_->footerState() != LoadFooterState::idle || controller_->isRefreshing() ||
      controller_->isReloading())
    return;
  // Short content has its failed page's footer in view from the top: only a tap on it asks again.
  if (controller_->showsLoadFailure() && contentHeight_ < viewExtent()) return;
  if (maxScrollOffset() - pixels_ > kLoadTriggerPx) return;
  controller_->setFooter(LoadFooterState::loading);
  runLoadMore();
}

void RefreshList::postOnce(bool RefreshList::*posted, void (RefreshList::*run)()) {
  if (this->*posted) return;
  this->*posted = true;
  QPointer<RefreshList> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, posted, run] {
        if (!self) return;
        self.data()->*posted = false;
        (self.data()->*run)();
      },
      Qt::QueuedConnection);
}

void RefreshList::postFill() {
  // After the change at hand has settled (a page's items laid out, a finished load's state).
  if (onLoadMore_) postOnce(&RefreshList::fillPosted_, &RefreshList::fillView);
}

void RefreshList::fillView() {
  // Content shorter than the view hides the footer, so no scroll can reach it: the list asks
  // for the next page itself.
  if (!onLoadMore_ || !loadMoreEnabled_ || !content_ || !isVisible() || requestPending_) return;
  if (contentHeight_ <= 0 || contentHeight_ >= viewExtent()) return;
  if (controller_->footerState() != LoadFooterState::idle) return;
  if (controller_->headerState() == RefreshHeaderState::refreshing || controller_->isReloading()) return;
  if (controller_->lastLoadFailed()) return;
  log("RefreshList loads the next page to fill its view (", int(contentHeight_), " of ",
      viewExtent(), ")");
  controller_->setFooter(LoadFooterState::loading);
  runLoadMore();
}

Task<> RefreshList::runRefresh() {
  auto controller = controller_;
  auto handler = onRefresh_;
  if (!handler) {
    controller->finishRefresh(true);
    co_return;
  }
  QString error;
  try {
    co_await handler();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (!error.isEmpty()) {
    log("RefreshList refresh error ", error);
    controller->finishRefresh(false);
  }
}

Task<> RefreshList::runLoadMore() {
  auto controller = controller_;
  auto handler = onLoadMore_;
  QString error;
  try {
    co_await handler();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (!error.isEmpty()) {
    log("RefreshList load error ", error);
    if (controller->isLoading()) controller->failLoad();
  }
}

bool RefreshList::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::LayoutRequest:  // the content's size hint changed
    case QEvent::Show:
      measureContent();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

bool RefreshList::eventFilter(QObject* watched, QEvent* e) {
  if (watched == content_ && e->type() == QEvent::LayoutRequest) {
    // The content's own layout settles when this event has been handled.
    postOnce(&RefreshList::measurePosted_, &RefreshList::measureContent);
  }
  return QWidget::eventFilter(watched, e);
}

void RefreshList::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  measureContent();
}

void RefreshList::wheelEvent(QWheelEvent* e) {
  e->accept();
  if (requestPending_) return;
  // A strip takes the wheel's turn too, whichever way it turns.
  auto along = [this](QPoint p) { return direction_ == Qt::Horizontal && p.x() != 0 ? p.x() : p.y(); };
  const double dy = !e->pixelDelta().isNull() ? along(e->pixelDelta())
                                              : along(e->angleDelta()) / 120.0 * kWheelStepPx;
  if (dy == 0) return;
  const RefreshHeaderState h = controller_->headerState();
  const bool pulling = refreshEnabled_ && headerExtent_ == 0 && dy > 0 && pixels_ <= 0 &&
                       (h == RefreshHeaderState::idle || h == RefreshHeaderState::canRefresh);
  if (pulling || dragging_) {
    // A wheel turned on at the top pulls the header like a drag; it lets go when it stops.
    dragBy(dy * 0.5);
    wheelTimer_.release();
    appClock().after(150, wheelTimer_, [this] { releaseDrag(); });
    return;
  }
  stopMotion();
  setPixels(std::clamp(pixels_ - dy, 0.0, maxScrollOffset()), true);
  // Already at the end (content that shrank under a deep place), the turn moves nothing, but
  // it still asks for what lies below.
  if (dy < 0) maybeLoadMore();
}
