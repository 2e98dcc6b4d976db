/*
 * Drives a progress bar through a chain of linear runs, each going from the fraction reached so
 * far to 1. The controller's value from 0 to 1 is the position within the current run;
 * syncProgress maps it to the overall fraction, and setting that repaints the widget. start()
 * begins the first run and arms either a repeated status check or a single timer that leads to
 * complete(). From then on completing_ keeps late answers from starting another run.
 */
#include "app/widgets/controls/timed_progress_bar.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/controls/slanted_tag.h"

namespace {
constexpr ColorPair kTrackColor{argb(0xFFEEEEEE), argb(0xFF555555)};
double tagWidth() { return su(85); }
double tagHeight() { return su(34); }
double progressBarHeight() { return su(22); }
}  // namespace

// One status check. The guarded pointer is passed by value, so the coroutine can outlive the
// widget and still tell that it has gone.
Task<> pollJobStatus(QPointer<TimedProgressAnimation> self) {
  // Checks may overlap when one answers slowly; only the first "done" completes the bar.
  if (!self || self->completing_) co_return;
  std::optional<int> status;
  try {
    status = co_await self->statusCheck_();
  } catch (...) {
    status.reset();  // a failed check leaves the bar and the polling as they are
  }
  // The widget may have been destroyed during the await, so the pointer is tested again before a
  // member is touched.
  if (!self) co_return;
  log("检测状态 checkStatus: ", status ? QString::number(*status) : QStringLiteral("null"));
  if (!status || self->completing_) co_return;
  if (*status == 0) {
    self->animateProgress(TimedProgressAnimation::kPollRunMs);
    log("检测状态 lastProgress: ", self->startValue_, ", ", 1 - self->startValue_);
    co_return;
  }
  // Any status but 0 is final, so the repeated check ends here.
  self->pollTimer_.release();
  if (*status == 2)
    self->complete();
  else
    self->controller_->stop();  // a failed job leaves the bar where it stands
}

TimedProgressAnimation::TimedProgressAnimation(double width, const QColor& fillColor,
                                               const QColor& labelColor,
                                               std::function<void()> onProgressEnd,
                                               QWidget* parent)
    : TimedProgressAnimation(width, fillColor, labelColor, StatusCheck{},
                             std::move(onProgressEnd), parent) {}

TimedProgressAnimation::TimedProgressAnimation(double width, const QColor& fillColor,
                                               const QColor& labelColor, StatusCheck statusCheck,
                                               std::function<void()> onProgressEnd,
                                               QWidget* parent)
    : QWidget(parent),
      width_(width),
      fillColor_(fillColor),
      labelColor_(labelColor),
      statusCheck_(std::move(statusCheck)),
      onProgressEnd_(std::move(onProgressEnd)),
      controller_(std::make_unique<AnimationController>(kRunMs)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Half a tag's width is left at each end of the bar; rounding up keeps fractional sizes from
  // being cut.
  setFixedSize(int(std::ceil(width_ + tagWidth())), int(std::ceil(tagHeight())));
  // Both observers are in place before start(), which already moves the progress.
  progress.observe(this, [this] { update(); });
  controller_->onValue(this, [this] { syncProgress(controller_->value()); });
  start();
}

// Timers and the poll belong to the widget: they end with it.
TimedProgressAnimation::~TimedProgressAnimation() {
  pollTimer_.release();
  timers_.release();
}

void TimedProgressAnimation::syncProgress(double runValue) {
  // With a start of 0.6, a run that is 15 % through shows 0.6 + 0.4 * 0.15 = 0.66.
  progress.set(startValue_ + (1 - startValue_) * runValue);
}

double TimedProgressAnimation::runValueNow() const {
  if (!controller_->isAnimating()) return controller_->value();
  // Frames come every 16 ms; a step that starts between frames takes the value of its moment.
  return std::clamp(double(appClock().nowMs() - runStartMs_) / runMs_, 0.0, 1.0);
}

void TimedProgressAnimation::animateProgress(int ms) {
  // The old run is settled first, while startValue_, runStartMs_ and runMs_ still describe it.
  syncProgress(runValueNow());
  // The new start must be stored before the controller goes back to 0; a value reported at 0 then
  // maps to the fraction already shown, and the bar doesn't jump back.
  startValue_ = progress.get();
  controller_->setValue(0);
  runStartMs_ = appClock().nowMs();
  // At least 1, as runValueNow divides by it.
  runMs_ = std::max(1, ms);
  controller_->animateTo(1, ms, Curve::linear());
}

void TimedProgressAnimation::complete() {
  // Set before the last run so that a check still under way can't replace it with a 20 s one.
  completing_ = true;
  animateProgress(kFinishMs);
  // This timer hangs on timers_, so releasing pollTimer_ doesn't cancel the end callback.
  appClock().after(kEndDelayMs, timers_, [this] {
    if (onProgressEnd_) onProgressEnd_();
  });
}

void TimedProgressAnimation::start() {
  animateProgress(kRunMs);
  pollTimer_.release();
  if (statusCheck_) {
    appClock().every(kPollMs, pollTimer_,
                     [this] { pollJobStatus(QPointer<TimedProgressAnimation>(this)); });
  } else {
    appClock().after(kFixedRunMs, pollTimer_, [this] { complete(); });
  }
}

QString TimedProgressAnimation::percentText() const {
  // The small addend makes up for binary rounding: 0.29 * 100 comes out just under 29 and would be
  // shown as 28%.
  return QString::number(int(std::floor(progress.get() * 100 + 1e-9))) + QLatin1Char('%');
}

QRectF TimedProgressAnimation::barRect() const {
  return QRectF(tagWidth() / 2, (height() - progressBarHeight()) / 2, width_, progressBarHeight());
}

QRectF TimedProgressAnimation::tagRect() const {
  const QRectF bar = barRect();
  // The tag's centre follows the end of the fill: its left edge is at 0 for progress 0 and at
  // width_ for progress 1, which just fits the widget.
  return QRectF(bar.left() + progress.get() * width_ - tagWidth() / 2,
                (height() - tagHeight()) / 2, tagWidth(), tagHeight());
}

void TimedProgressAnimation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar = barRect();
  const double radius = su(22);
  QPainterPath track;
  track.addRoundedRect(bar, radius, radius);
  p.fillPath(track, pickThemeColor(kTrackColor));
  // progress is public and may be set from outside, so the fill is held within the bar.
  const double filled = bar.width() * std::clamp(progress.get(), 0.0, 1.0);
  if (filled > 0) {
    QPainterPath value;
    value.addRoundedRect(QRectF(bar.topLeft(), QSizeF(filled, bar.height())), radius, radius);
    // A very short fill is a narrow ellipse that would stick out of the track's round end; the
    // intersection trims it.
    p.fillPath(value.intersected(track), fillColor_);
  }
  const QRectF tag = tagRect();
  SlantedTagPainter painter;
  painter.fill = fillColor_;
  // The tag painter gets only a size and draws from the origin, so the origin is moved to the tag
  // and put back before the text, which uses widget coordinates.
  p.save();
  p.translate(tag.topLeft());
  painter.paint(p, tag.size());
  p.restore();
  QFont f = font();
  f.setPixelSize(std::max(1, int(std::lround(sp(24)))));
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(labelColor_);
  p.drawText(tag, Qt::AlignCenter, percentText());
}
