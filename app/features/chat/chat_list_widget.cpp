#include "app/features/chat/chat_list_widget.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/event_bus.h"
#include "app/state/events.h"
#include "app/state/chat_state.h"

namespace {

// Views are kept this far beyond the viewport, so a short scroll builds nothing.
constexpr double kOverscanViewports = 0.5;
// A scroll target further than this many viewports away is first reached by a jump.
constexpr double kJumpViewports = 2;
constexpr double kWheelStepPx = 60;
constexpr double kEndSlackPx = 1;

// The widget as the chat's controller sees it.
class ListHandle final : public ChatListView {
 public:
  explicit ListHandle(ChatListWidget* list) : list_(list) {}
  bool isAttached() const override { return list_ != nullptr; }
  Task<> animateToIndex(int index, int durationMs, bool alignBottom) override {
    if (!list_) co_return;
    co_await list_->animateToIndex(index, durationMs, alignBottom);
  }
  double maxScrollExtent() const override { return list_ ? list_->maxScrollExtent() : 0; }
  double offset() const override { return list_ ? list_->offset() : 0; }
  void onScroll(Context owner, std::function<void()> fn) override {
    if (list_) list_->onScrolled(owner, std::move(fn));
  }

 private:
  QPointer<ChatListWidget> list_;
};

}  // namespace

ChatListWidget::ChatListWidget(QWidget* parent)
    : QWidget(parent),
      viewport_(new QWidget(this)),
      bar_(new QScrollBar(Qt::Vertical, this)),
      scroll_(std::make_unique<AnimationController>()) {
  viewport_->setAttribute(Qt::WA_TranslucentBackground);
  // The rows pick their colours when built (answers, questions, cards): a theme switch builds
  // the rows in view again, so what was shown before it is read in the new theme's colours.
  appEventBus().on<ThemeModeEvent>(this, [this](const ThemeModeEvent&) { rebuild(); });
  bar_->hide();
  // Tells tools that look at widgets (the theme audit) that this bar moves what the list holds.
  bar_->setProperty("scrollsParent", true);
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
    if (std::lround(offset_) != v) setOffset(v);
  });
  scroll_->setCurve(Curve::cubic(0.645, 0.045, 0.355, 1.0));
  scroll_->onValue(this, [this] {
    if (!scrollDone_) return;
    const double target = targetOf(animIndex_, animAlignBottom_);
    // The list grew far beyond the glide (a history arrived): start again nearer.
    const double far = kJumpViewports * std::max(1, height());
    if (std::abs(target - animFrom_) > far) animFrom_ = target > animFrom_ ? target - far : target + far;
    setOffset(animFrom_ + (target - animFrom_) * scroll_->curvedValue());
  });
  scroll_->onStatus(this, [this](AnimationStatus status) {
    if (status != AnimationStatus::completed || !scrollDone_) return;
    setOffset(targetOf(animIndex_, animAlignBottom_));
    finishScroll();
  });
}

ChatListWidget::~ChatListWidget() {
  if (scrollDone_) (*scrollDone_)();
}

void ChatListWidget::setBuilder(Builder builder) {
  builder_ = std::move(builder);
  rebuild();
}

void ChatListWidget::setItemCount(int count) {
  count = std::max(0, count);
  if (count == itemCount()) return;
  // New items come in below where the list rests: the chat scrolls to them itself, and the
  // floor under the newest one would otherwise carry the question above out of view. The
  // listeners still hear of it: the list's end moved away.
  const bool grows = count > itemCount();
  if (grows) atEnd_ = false;
  for (auto it = built_.begin(); it != built_.end();) {
    if (it->first >= count) {
      it->second->hide();
      it->second->deleteLater();
      it = built_.erase(it);
    } else {
      ++it;
    }
  }
  heights_.resize(size_t(count), -1);
  layoutItems();
  if (grows) scrolled_.notify();
}

void ChatListWidget::rebuildItem(int index) {
  const auto it = built_.find(index);
  if (it == built_.end()) return;
  if (laying_) {
    QMetaObject::invokeMethod(this, [this, index] { rebuildItem(index); }, Qt::QueuedConnection);
    return;
  }
  it->second->hide();
  it->second->deleteLater();
  built_.erase(it);
  scheduleLayout();
}

void ChatListWidget::rebuild() {
  if (laying_) {
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    return;
  }
  for (auto& [index, w] : built_) {
    w->hide();
    w->deleteLater();
  }
  built_.clear();
  layoutItems();
}

QWidget* ChatListWidget::itemWidget(int index) const {
  const auto it = built_.find(index);
  return it == built_.end() ? nullptr : it->second;
}

std::vector<int> ChatListWidget::builtIndices() const {
  std::vector<int> out;
  for (const auto& [index, w] : built_) out.push_back(index);
  return out;
}

double ChatListWidget::itemHeight(int index) const {
  if (index < 0 || index >= itemCount()) return 0;
  const double h = heights_[size_t(index)];
  return h < 0 ? estimate_ : h;
}

double ChatListWidget::itemTop(int index) const {
  double top = 0;
  const int end = std::clamp(index, 0, itemCount());
  for (int i = 0; i < end; ++i) top += itemHeight(i);
  return top;
}

double ChatListWidget::contentHeight() const { return itemTop(itemCount()); }

double ChatListWidget::maxScrollExtent() const { return std::max(0.0, contentHeight() - height()); }

void ChatListWidget::jumpTo(double offset) {
  scroll_->stop();
  finishScroll();
  setOffset(offset);
}

void ChatListWidget::setOffset(double offset) {
  const double clamped = std::clamp(offset, 0.0, maxScrollExtent());
  atEnd_ = clamped >= maxScrollExtent() - kEndSlackPx;
  if (clamped == offset_) return;
  offset_ = clamped;
  layoutItems();
  notifyScrolled();
}

void ChatListWidget::onScrolled(Context owner, std::function<void()> fn) { scrolled_.add(owner, std::move(fn)); }

std::shared_ptr<ChatListView> ChatListWidget::handle() {
  if (!handle_) handle_ = std::make_shared<ListHandle>(this);
  return handle_;
}

double ChatListWidget::targetOf(int index, bool alignBottom) const {
  const int i = std::clamp(index, 0, std::max(0, itemCount() - 1));
  const double top = itemTop(i);
  const double target = alignBottom ? top + itemHeight(i) - height() : top;
  return std::clamp(target, 0.0, maxScrollExtent());
}

void ChatListWidget::finishScroll() {
  if (auto done = std::exchange(scrollDone_, nullptr)) (*done)();
}

Task<> ChatListWidget::animateToIndex(int index, int durationMs, bool alignBottom) {
  scroll_->stop();
  finishScroll();
  Completer<void> done;
  scrollDone_ = std::make_shared<std::function<void()>>([done]() mutable { done.complete(); });
  // A far target: jump to within two viewports of it, then glide.
  const double far = kJumpViewports * std::max(1, height());
  double target = targetOf(index, alignBottom);
  if (std::abs(target - offset_) > far) {
    setOffset(target > offset_ ? target - far : target + far);
    target = targetOf(index, alignBottom);
  }
  animFrom_ = offset_;
  animIndex_ = index;
  animAlignBottom_ = alignBottom;
  scroll_->setDuration(std::max(1, durationMs));
  scroll_->setValue(0);
  scroll_->forward();
  co_await done.task();
}

double ChatListWidget::measure(QWidget* w) const {
  const int width = viewport_->width();
  int h = w->sizeHint().height();
  if (w->hasHeightForWidth()) h = w->heightForWidth(width);
  else if (QLayout* l = w->layout(); l && l->hasHeightForWidth()) h = l->totalHeightForWidth(width);
  return std::max({0, h, w->minimumHeight()});
}

void ChatListWidget::scheduleLayout() {
  if (layoutQueued_) return;
  layoutQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        layoutQueued_ = false;
        layoutItems();
      },
      Qt::QueuedConnection);
}

void ChatListWidget::layoutItems() {
  if (laying_) return;
  laying_ = true;
  viewport_->setGeometry(0, 0, width(), height());
  const double view = std::max(1, height());
  const bool stick = atEnd_ && !scroll_->isAnimating();
  // A few rounds: building items measures them, which moves what lies below.
  for (int round = 0; round < 4; ++round) {
    if (stick) offset_ = maxScrollExtent();
    offset_ = std::clamp(offset_, 0.0, maxScrollExtent());
    const double lo = offset_ - kOverscanViewports * view;
    const double hi = offset_ + view + kOverscanViewports * view;
    // Out of range: dropped.
    double top = 0;
    std::vector<std::pair<int, double>> wanted;
    for (int i = 0; i < itemCount(); ++i) {
      const double h = itemHeight(i);
      if (top + h >= lo && top <= hi) wanted.emplace_back(i, top);
      if (top > hi) break;
      top += h;
    }
    for (auto it = built_.begin(); it != built_.end();) {
      const bool keep = std::any_of(wanted.begin(), wanted.end(), [&](const auto& p) { return p.first == it->first; });
      if (keep) {
        ++it;
      } else {
        it->second->hide();
        it->second->deleteLater();
        it = built_.erase(it);
      }
    }
    bool changed = false;
    for (const auto& [index, itemTopPx] : wanted) {
      QWidget* w = itemWidget(index);
      if (!w && builder_) {
        w = builder_(index);
        ++builds_;
        if (!w) w = new QWidget;
        w->setParent(viewport_);
        w->installEventFilter(this);
        built_[index] = w;
      }
      if (!w) continue;
      const double h = measure(w);
      if (std::abs(h - heights_[size_t(index)]) > 0.5) {
        heights_[size_t(index)] = h;
        changed = true;
      }
    }
    if (!changed) break;
  }
  // The estimate for the never built: the mean of those measured.
  double sum = 0;
  int measured = 0;
  for (double h : heights_)
    if (h >= 0) {
      sum += h;
      ++measured;
    }
  if (measured > 0) estimate_ = std::max(1.0, sum / measured);
  if (stick) offset_ = maxScrollExtent();
  offset_ = std::clamp(offset_, 0.0, maxScrollExtent());
  for (auto& [index, w] : built_) {
    const int y = int(std::lround(itemTop(index) - offset_));
    w->setGeometry(0, y, viewport_->width(), int(std::lround(itemHeight(index))));
    w->show();
  }
  atEnd_ = offset_ >= maxScrollExtent() - kEndSlackPx;
  syncBar();
  laying_ = false;
  // Items that grew, shrank or went (a failed question's answer) move the end without a
  // scroll: whoever watches the distance to the end is told too.
  if (std::abs(offset_ - toldOffset_) > 0.5 || std::abs(maxScrollExtent() - toldMax_) > 0.5) notifyScrolled();
}

void ChatListWidget::notifyScrolled() {
  toldOffset_ = offset_;
  toldMax_ = maxScrollExtent();
  scrolled_.notify();
}

void ChatListWidget::syncBar() {
  const int max = int(std::lround(maxScrollExtent()));
  QSignalBlocker block(bar_);
  bar_->setRange(0, max);
  bar_->setPageStep(std::max(1, height()));
  bar_->setSingleStep(int(kWheelStepPx));
  bar_->setValue(int(std::lround(offset_)));
  const int w = bar_->sizeHint().width();
  bar_->setGeometry(width() - w, 0, w, height());
  bar_->setVisible(max > 0);
  bar_->raise();
}

void ChatListWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Widths changed: every measured height may be wrong now.
  for (auto& [index, w] : built_) heights_[size_t(index)] = -1;
  layoutItems();
}

void ChatListWidget::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  const double pixels = event->pixelDelta().y();
  scroll_->stop();
  finishScroll();
  setOffset(offset_ - (pixels != 0 ? pixels : notches * kWheelStepPx));
  event->accept();
}

bool ChatListWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) scheduleLayout();
  return QWidget::eventFilter(watched, event);
}
