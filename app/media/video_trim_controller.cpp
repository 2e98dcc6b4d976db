/*
 * Keeps the pixel geometry of a trim editor in step with a video player and turns handle positions
 * into a time range. loadVideo fits the limits to the clip and places the handles; selection()
 * then maps pixels to time through the strip's full width and scroll offset, and the playhead's
 * time builds on that. During playback an animation moves the playhead along a tween between the
 * trim area's edges, so updatePlayheadTween has to follow a change of the handles.
 */
#include "app/media/video_trim_controller.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/media/video_player_client.h"

namespace {

qint64 toMs(TrimDuration d) { return d.count() / 1000; }
TrimDuration fromMs(double ms) { return TrimDuration(qint64(ms * 1000.0)); }

}  // namespace

QString videoTrimRangeText(const VideoTrimRange& range) {
  return QStringLiteral("s: ") + QString::number(range.start.count()) + QStringLiteral(", e: ") +
         QString::number(range.end.count());
}

VideoTrimController::VideoTrimController(VideoTrimConfig config) : config_(config) {
  editor_.editorWidth = config.editorWidth;
  editor_.handleWidth = config.handleWidth;
  editor_.stripHeight = 60;
  editor_.minLength = config.minLength;
  editor_.maxLength = config.maxLength;
  editor_.visibleSpan = config.visibleSpan;
}

// The flag falls before dispose() because weak pointers to it have not expired while this body
// runs.
VideoTrimController::~VideoTrimController() {
  *alive_ = false;
  dispose();
}

bool VideoTrimController::isInitialized() const { return player_ && player_->value().initialized; }
bool VideoTrimController::isPlaying() const { return player_ && player_->value().isPlaying; }
TrimDuration VideoTrimController::duration() const {
  return player_ ? fromMs(double(player_->value().durationMs)) : TrimDuration(0);
}

// The 2 is half of kPlayheadWidth, so a playhead whose left side is here is centred on the
// handle's inner edge: 0 + 15 - 2 = 13.
double VideoTrimController::trimAreaLeft() const {
  return editor_.left + editor_.leftDragDelta + editor_.handleWidth - 2;
}

// Shifted by the same 2 pixels as the left edge, so their difference equals selectionWidth(): 183
// - 13 = 170 for a 200 pixel editor.
double VideoTrimController::trimAreaRight() const {
  return editor_.editorWidth - editor_.right - editor_.rightDragDelta - editor_.handleWidth - 2;
}

double VideoTrimController::selectionWidth() const {
  return editor_.editorWidth - 2 * editor_.handleWidth - editor_.left - editor_.leftDragDelta -
         editor_.right - editor_.rightDragDelta;
}

VideoTrimRange VideoTrimController::selection() const {
  const double full = strip_.layoutInfo().fullWidth;
  const double d = double(duration().count());
  // Without a layout there is no scale to divide by, so the whole video counts as chosen.
  if (full <= 0) return {TrimDuration(0), duration()};
  const double s = strip_.scrollOffset();
  const double start = d * (s + editor_.left + editor_.leftDragDelta) / full;
  const double end = d * (s + editor_.editorWidth - editor_.right - editor_.rightDragDelta -
                          2 * editor_.handleWidth) / full;
  // Rounded, not cut: 30 s x 476 / 1098.46 is 13 s, not 12.999999 s.
  return {TrimDuration(std::llround(start)), TrimDuration(std::llround(end))};
}

void VideoTrimController::setPlayhead(double x, bool seek) {
  const double lo = trimAreaLeft();
  // std::clamp needs lo <= hi, which crossed edges would break.
  const double hi = std::max(lo, trimAreaRight());
  editor_.playhead = std::clamp(x, lo, hi);
  editor_.playheadDragDelta = 0;
  if (seek) seekToPlayhead();
  changed_.notify();
}

// The tween counts in playhead widths: edges 13 and 183 become 3.25 and 45.75, so an animation
// value of 0.5 gives 24.5 x 4 = 98.
void VideoTrimController::syncPlayhead() {
  if (!animation_) return;
  setPlayhead(kPlayheadWidth * (tweenBegin_ + (tweenEnd_ - tweenBegin_) * animation_->value()));
}

// Not clamped, since a drag delta can carry the playhead past an edge; seekToPlayhead clamps what
// it hands to the animation.
double VideoTrimController::playheadProgress() const {
  const double span = trimAreaRight() - trimAreaLeft();
  if (span <= 0) return 0;
  return (editor_.playhead + editor_.playheadDragDelta - trimAreaLeft()) / span;
}

TrimDuration VideoTrimController::playheadTime() const {
  const VideoTrimRange r = selection();
  return r.start + TrimDuration(qint64(double((r.end - r.start).count()) * playheadProgress()));
}

void VideoTrimController::seekToPlayhead() {
  if (!isInitialized()) return;
  player_->seekTo(toMs(playheadTime()));
  if (animation_) animation_->setValue(std::clamp(playheadProgress(), 0.0, 1.0));
}

// While the video already plays, this just clears the loop flag, as startPlayback returns at once.
Task<> VideoTrimController::play() {
  looping_ = false;
  co_await startPlayback();
}

Task<> VideoTrimController::loopPlayback() {
  looping_ = true;
  co_await startPlayback();
}

Task<> VideoTrimController::startPlayback() {
  if (!isInitialized() || isPlaying()) co_return;
  if (!animation_) createPlayheadAnimation();
  const VideoTrimRange r = selection();
  // The length of the whole selection, even when the playhead starts midway; at least 1 ms, so an
  // empty selection gives no zero duration.
  const int ms = int(std::max<qint64>(1, toMs(r.end - r.start)));
  if (editor_.playhead + editor_.playheadDragDelta < trimAreaRight()) {
    animation_->setDuration(ms);
    animation_->forward();
  } else {
    player_->seekTo(toMs(r.start));
    setPlayhead(trimAreaLeft());
    animation_->setDuration(ms);
    animation_->forward(0.0);
  }
  co_await player_->play();
  changed_.notify();
}

Task<> VideoTrimController::pause() {
  looping_ = false;
  if (player_) co_await player_->pause();
  if (animation_) animation_->stop();
  // Needed because the value listener moves the playhead only while the animation runs.
  syncPlayhead();
  changed_.notify();
}

void VideoTrimController::attachView(std::function<void(TrimDuration, TrimDuration)> onRange) {
  editor_.attached = true;
  setPlayhead(trimAreaLeft());
  editor_.onRange = std::move(onRange);
  createPlayheadAnimation();
}

void VideoTrimController::createPlayheadAnimation() {
  animationLife_.release();
  animation_ = std::make_unique<AnimationController>();
  updatePlayheadTween();
  std::weak_ptr<bool> alive = alive_;
  animation_->onValue(animationLife_, [this] {
    if (animation_ && animation_->isAnimating()) syncPlayhead();
  });
  animation_->onStatus(animationLife_, [this, alive](AnimationStatus status) {
    if (status != AnimationStatus::completed || alive.expired() || !*alive.lock()) return;
    // Copied first because looping_ is cleared below; loopPlayback sets it again.
    const bool again = looping_;
    // The end of the selection: playback stops there, and a loop starts over.
    if (player_) player_->pause();
    syncPlayhead();
    looping_ = false;
    changed_.notify();
    if (again) loopPlayback();
  });
}

void VideoTrimController::updatePlayheadTween() {
  tweenBegin_ = trimAreaLeft() / kPlayheadWidth;
  tweenEnd_ = trimAreaRight() / kPlayheadWidth;
}

Task<bool> VideoTrimController::loadVideo(LocalFile file) {
  std::weak_ptr<bool> alive = alive_;
  playerLife_.release();
  if (player_) player_->dispose();
  player_ = VideoPlayerController::file(file);
  player_->onValue(playerLife_, [this] { changed_.notify(); });
  VideoPlayerController* player = player_.get();
  const bool ok = co_await player->initialize();
  // During the wait the controller may have gone or a later loadVideo may have replaced the
  // player. The alive test comes first, as player_ may be read only once it passes.
  if (alive.expired() || !*alive.lock() || player_.get() != player || !ok) co_return false;

  const TrimDuration d = duration();
  if (d < editor_.minLength) editor_.minLength = TrimDuration(0);
  // A maximum of 0 means no limit. With limits of 1 s and 5 s, a 3 s clip gets a maximum of 3 s.
  if (editor_.maxLength.count() == 0 || editor_.maxLength < editor_.minLength || editor_.maxLength > d)
    editor_.maxLength = d;

  const double visibleWidth = editor_.editorWidth - 2 * editor_.handleWidth;
  strip_.layout(file.path(), d, editor_.visibleSpan, player_->value().aspectRatio(), visibleWidth,
                editor_.stripHeight);

  const double dMs = double(player_->value().durationMs);
  const double k = dMs > 0 ? strip_.layoutInfo().fullWidth / dMs : 0;
  editor_.minWidth = double(toMs(editor_.minLength)) * k;
  editor_.maxWidth = std::min(double(toMs(editor_.maxLength)) * k, visibleWidth);
  editor_.left = 0;
  // The selection opens at its longest, from the left edge: a maximum of 65 pixels in a 200 pixel
  // editor gives 200 - 65 - 30 = 105.
  editor_.right = editor_.editorWidth - editor_.maxWidth - 2 * editor_.handleWidth;

  editor_.playhead = trimAreaLeft();
  editor_.playheadDragDelta = 0;
  if (animation_) {
    updatePlayheadTween();
    animation_->setValue(0);
  }
  log("VideoTrimController loaded ", videoTrimRangeText(selection()));
  changed_.notify();
  co_return true;
}

void VideoTrimController::dispose() {
  // The destructor calls this too, so a second call must do nothing.
  if (disposed_) return;
  disposed_ = true;
  strip_.dispose();
  playerLife_.release();
  if (player_) {
    if (player_->value().isPlaying) player_->pause();
    player_->dispose();
  }
  animationLife_.release();
  if (animation_) animation_->stop();
  animation_.reset();
}
