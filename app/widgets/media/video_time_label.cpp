/*
 * A seek slider whose position is one percentage, shared by painting, playback and dragging.
 * Playback moves it through refresh() and setPosition(), which both step back while a drag is on.
 * A drag runs from dragStart() through dragUpdate() to dragEnd(), and only the last one seeks the
 * player. Pointer positions and painting use the same trackRect(), so the thumb follows the
 * pointer to the nearest whole step.
 */
#include "app/widgets/media/video_time_label.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/core/date_format.h"
#include "app/core/units.h"
#include "app/media/video_player_client.h"

QString videoTimeLabelText(qint64 positionMs, qint64 durationMs) {
  // Whole-number division drops the part of a second: 65900 ms counts as 65 s.
  return formatMinSec(positionMs / 1000) + QStringLiteral(" / ") + formatMinSec(durationMs / 1000);
}

VideoTimeLabel::VideoTimeLabel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(false);
}

void VideoTimeLabel::setController(VideoPlayerController* controller) {
  controller_ = controller;
  update();
}

bool VideoTimeLabel::playerReady() const {
  return controller_ && !controller_->isDisposed() && controller_->value().initialized;
}

QSize VideoTimeLabel::sizeHint() const { return QSize(200, int(std::ceil(su(kHeightSu)))); }

void VideoTimeLabel::refresh() {
  if (dragging_ || !playerReady()) return;
  const VideoPlayerValue& v = controller_->value();
  const qint64 duration = v.durationMs;
  const qint64 position = std::min(v.positionMs, duration);
  // Without a known duration the last percentage and label stay, which also avoids a division by
  // zero.
  if (duration > 0) {
    percentage_ = double(position) / double(duration) * 100.0;
    label_ = videoTimeLabelText(position, duration);
  }
  update();
}

void VideoTimeLabel::setPosition(qint64 durationMs, qint64 positionMs) {
  if (dragging_) return;
  if (durationMs <= 0) return;
  // The clamp keeps the result within 0 to 100: 2500 of 10000 ms gives 25, and 12000 gives 100.
  const qint64 position = std::clamp<qint64>(positionMs, 0, durationMs);
  percentage_ = double(position) / double(durationMs) * 100.0;
  update();
}

void VideoTimeLabel::dragStart() {
  if (!playerReady()) return;
  thumbSize_ = su(kDragThumbSu);
  dragging_ = true;
  update();
}

void VideoTimeLabel::dragUpdate(double value) {
  if (!playerReady()) return;
  const qint64 duration = controller_->value().durationMs;
  percentage_ = std::clamp(value, 0.0, 100.0);
  // Halfway through 90000 ms the label shows the 45 s mark, though the player has not moved yet.
  label_ = videoTimeLabelText(qint64(percentage_ / 100.0 * double(duration)), duration);
  update();
}

void VideoTimeLabel::dragEnd() {
  if (!playerReady()) return;
  thumbSize_ = 0;
  // Cleared before the seek, so that a notification the seek raises can already move the slider.
  dragging_ = false;
  const qint64 to = qint64(percentage_ / 100.0 * double(controller_->value().durationMs));
  controller_->seekTo(to);
  update();
}

// The inset on both sides equals the thumb's radius, so the whole thumb fits at 0 and at 100. The
// track is centred in the space under the top padding and grows thicker with thumbSize_ during a
// drag.
QRectF VideoTimeLabel::trackRect() const {
  const double inset = su(kDragThumbSu);
  const double top = su(kTopPaddingSu);
  const double thickness = su(1) + thumbSize_;
  const double centre = top + (height() - top) / 2.0;
  return QRectF(inset, centre - thickness / 2, std::max(0.0, width() - 2 * inset), thickness);
}

double VideoTimeLabel::valueAt(double x) const {
  const QRectF track = trackRect();
  if (track.width() <= 0) return 0;
  // With a track starting at 10 and 300 wide, x = 62 gives 17.3 and so step 17; points outside the
  // track end at 0 or 100.
  return std::clamp(std::round((x - track.left()) / track.width() * 100.0), 0.0, 100.0);
}

void VideoTimeLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !playerReady()) return QWidget::mousePressEvent(event);
  dragStart();
  // The slider jumps to the pointer at once, so a click without any movement also seeks.
  dragUpdate(valueAt(event->position().x()));
  event->accept();
}

void VideoTimeLabel::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  dragUpdate(valueAt(event->position().x()));
  event->accept();
}

void VideoTimeLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Takes in the release point first, because dragEnd() seeks to the stored percentage.
  dragUpdate(valueAt(event->position().x()));
  dragEnd();
  event->accept();
}

void VideoTimeLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = trackRect();
  const double split = track.left() + track.width() * percentage_ / 100.0;
  const double r = track.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 77));
  p.drawRoundedRect(track, r, r);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(track.left(), track.top(), split - track.left(), track.height()), r, r);
  if (thumbSize_ > 0) {
    p.drawEllipse(QPointF(split, track.center().y()), thumbSize_, thumbSize_);
  }
  if (dragging_) {
    QFont f = font();
    f.setPixelSize(std::max(9, int(sp(24))));
    p.setFont(f);
    const QRectF text = QFontMetricsF(f).boundingRect(label_).adjusted(-6, -3, 6, 3);
    QRectF bubble(QPointF(split - text.width() / 2, track.top() - thumbSize_ - text.height() - 4), text.size());
    // Keeps the bubble inside the widget: 80 wide in a width of 200, its left edge stays within 0
    // to 120. The inner max keeps the upper bound from falling below 0, which std::clamp requires,
    // when the bubble is wider than the widget.
    bubble.moveLeft(std::clamp(bubble.left(), 0.0, std::max(0.0, width() - bubble.width())));
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawRoundedRect(bubble, 4, 4);
    p.setPen(Qt::white);
    p.drawText(bubble, Qt::AlignCenter, label_);
  }
}
