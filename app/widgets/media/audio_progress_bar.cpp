/*
 * Draws and drives the playback slider, and the scope widget that hands the player and the song's
 * length to the bars below it. Positions reach a bar in two ways: the owner pushes them, or the
 * bar reads the player itself when the scope's inputs change. A drag shuts out both, from the
 * press until the seek made at the release has answered or timed out. Answers come back
 * asynchronously, so each is checked against the bar's life and its current round before it
 * changes anything.
 */
#include "app/widgets/media/audio_progress_bar.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/date_format.h"
#include "app/core/log.h"
#include "app/core/task.h"
#include "app/core/units.h"
#include "app/media/audio_player_client.h"

namespace {

const QColor kBarRestColor{222, 222, 222};
const QColor kBarTextColor{136, 136, 136};

// Both steps cut off fractions: 61999 ms counts as 61 seconds.
QString minSecOfMs(double ms) { return formatMinSec(qint64(ms) / 1000); }

// The seek runs on; the bar lets go of the drag when it answers or after kSeekAnswerMs.
Task<> seekAndRelease(std::shared_ptr<AudioPlayer> player, qint64 positionMs,
                      QPointer<AudioProgressBar> bar, std::function<void()> done) {
  Task<> seek = player->seek(positionMs);
  co_await seek;
  // `done` holds a bare pointer to the bar, which may have been destroyed during the wait; the
  // QPointer is null by then.
  if (bar) done();
}

// The shared_ptr taken by value keeps the player alive across the wait. A read without a position
// leaves the bar as it was.
Task<> readPosition(std::shared_ptr<AudioPlayer> player, QPointer<AudioProgressBar> bar,
                    std::function<void(qint64)> show) {
  Task<std::optional<qint64>> read = player->getCurrentPosition();
  const std::optional<qint64> position = co_await read;
  if (bar && position) show(*position);
}

}  // namespace

// setParent makes the scope the child's owner, so the child is destroyed with it.
AudioPlayerScope::AudioPlayerScope(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (child_) child_->setParent(this);
}

AudioPlayerScope::~AudioPlayerScope() = default;

void AudioPlayerScope::setPlayer(std::shared_ptr<AudioPlayer> player) {
  if (player == player_) return;
  player_ = std::move(player);
  refreshBars();
}

void AudioPlayerScope::setDurationMs(qint64 durationMs) {
  if (durationMs == durationMs_) return;
  durationMs_ = durationMs;
  refreshBars();
}

// The search covers bars at any depth. A bar under a nested scope is refreshed too, but reads from
// its own nearest scope.
void AudioPlayerScope::refreshBars() {
  // The bar has no meta-object: findChildren<AudioProgressBar*> would hand back every widget.
  for (QWidget* w : findChildren<QWidget*>())
    if (auto* bar = dynamic_cast<AudioProgressBar*>(w)) bar->refresh();
}

QSize AudioPlayerScope::sizeHint() const { return child_ ? child_->sizeHint() : QSize(); }

// A child without a height-for-width of its own answers with the height of its size hint, whatever
// the width.
int AudioPlayerScope::heightForWidth(int w) const {
  if (!child_) return 0;
  return child_->hasHeightForWidth() ? child_->heightForWidth(w) : child_->sizeHint().height();
}

void AudioPlayerScope::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (child_) child_->setGeometry(rect());
}

AudioPlayerScope* findMusicPlayer(const QWidget* place) {
  for (const QWidget* w = place; w; w = w->parentWidget())
    if (auto* scope = dynamic_cast<const AudioPlayerScope*>(w)) return const_cast<AudioPlayerScope*>(scope);
  log("AudioProgressBar no AudioPlayerScope above it");
  return nullptr;
}

AudioProgressBar::AudioProgressBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

AudioProgressBar::~AudioProgressBar() = default;

void AudioProgressBar::setColor(const QColor& color) {
  color_ = color;
  update();
}

// The share comes from the pushed length, but the time shown comes from the scope's duration. For
// 30000 of 120000 ms the share is 25 %; with a scope duration of 187000 ms the text stands for
// 46750 ms, so 46 seconds. A length below 1 counts as 1, which avoids a division by zero. Without
// a duration the position text keeps its last value.
void AudioProgressBar::updateProgress(qint64 positionMs, qint64 lengthMs) {
  if (dragging_) return;
  const qint64 length = std::max<qint64>(lengthMs, 1);
  const qint64 position = std::clamp<qint64>(positionMs, 0, length);
  percentage_ = std::min(100.0, double(position) / double(length) * 100.0);
  const AudioPlayerScope* scope = findMusicPlayer(this);
  const qint64 duration = scope ? scope->durationMs() : 0;
  if (duration > 0) positionText_ = minSecOfMs(std::floor(percentage_ / 100.0 * double(duration)));
  durationText_ = minSecOfMs(double(std::max<qint64>(duration, 0)));
  update();
}

void AudioProgressBar::refresh() {
  if (dragging_) return;
  const AudioPlayerScope* scope = findMusicPlayer(this);
  if (!scope || !scope->player()) return;
  // A new round starts here, so that an answer to an earlier read finds its token expired and is
  // dropped.
  reads_.release();
  std::weak_ptr<void> round = reads_.token();
  readPosition(scope->player(), this, [this, round](qint64 positionMs) {
    if (round.expired() || dragging_) return;
    // The scope is looked up again because it or its duration may have changed while the read was
    // under way.
    const AudioPlayerScope* now = findMusicPlayer(this);
    const qint64 duration = std::max<qint64>(now ? now->durationMs() : 0, 1);
    const qint64 position = std::min(positionMs, duration);
    percentage_ = std::clamp(double(position) / double(duration) * 100.0, 0.0, 100.0);
    positionText_ = minSecOfMs(double(position));
    update();
  });
}

void AudioProgressBar::dragStart() {
  const AudioPlayerScope* scope = findMusicPlayer(this);
  if (!scope || !scope->player()) return;
  dragging_ = true;
  // Drops a read still under way, whose answer would otherwise pull the thumb from under the
  // finger.
  reads_.release();
}

void AudioProgressBar::dragMove(double value) {
  const AudioPlayerScope* scope = findMusicPlayer(this);
  if (!scope || !scope->player()) return;
  percentage_ = std::clamp(value, 0.0, 100.0);
  // Only the text and the thumb follow the drag; the player is not touched until dragEnd. At 50 %
  // of 187000 ms the text stands for 93500 ms, so 93 seconds.
  positionText_ = minSecOfMs(std::floor(percentage_ / 100.0 * double(scope->durationMs())));
  update();
}

// dragging_ stays true past the release, so positions pushed before the seek has taken effect
// cannot throw the thumb back. letGo ends that state, called by the seek's answer or by the timer.
void AudioProgressBar::dragEnd() {
  const AudioPlayerScope* scope = findMusicPlayer(this);
  if (!scope || !scope->player()) return;
  const qint64 target = qint64(std::floor(percentage_ / 100.0 * double(scope->durationMs())));
  const quint64 round = ++seekRound_;
  auto letGo = [this, round] {
    // seekRound_ grows with each release that seeks, so a letGo from an earlier release no longer
    // matches.
    if (round != seekRound_) return;
    seekWait_.release();
    dragging_ = false;
  };
  seekWait_.release();
  // A seek that never answers must not hold the slider for good.
  appClock().after(kSeekAnswerMs, seekWait_, letGo);
  seekAndRelease(scope->player(), target, this, letGo);
}

QFont AudioProgressBar::textFont() const {
  QFont f;
  f.setPixelSize(std::max(1, int(std::lround(sp(20)))));
  return f;
}

// The track is inset by half a thumb on both sides, so the thumb stays inside the widget at 0 and
// 100 %. The minimum width of 1 keeps valueAt from dividing by zero.
QRectF AudioProgressBar::trackRect() const {
  const double thumb = su(24);
  return QRectF(thumb / 2, thumb / 2 - su(3), std::max(1.0, width() - thumb), su(6));
}

QSize AudioProgressBar::sizeHint() const {
  const double text = QFontMetricsF(textFont()).height();
  // Thumb, gap and one line of text; paintEvent places the texts with the same 24 and 8.
  return QSize(int(su(400)), int(std::ceil(su(24) + su(8) + text)));
}

// With one unit per pixel and a width of 400, the track runs from 12 to 388, so x = 200 gives 188
// / 376, or 50 %.
double AudioProgressBar::valueAt(double x) const {
  const QRectF track = trackRect();
  return std::clamp((x - track.left()) / track.width() * 100.0, 0.0, 100.0);
}

void AudioProgressBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragStart();
  // A press moves the thumb to that point at once, in whole percents. dragStart leaves dragging_
  // false when there is no player.
  if (dragging_) dragMove(std::round(valueAt(event->position().x())));
}

void AudioProgressBar::mouseMoveEvent(QMouseEvent* event) {
  // dragging_ outlasts the release while the seek is pending, so the held button is checked as
  // well.
  if (dragging_ && (event->buttons() & Qt::LeftButton))
    dragMove(std::round(valueAt(event->position().x())));
}

void AudioProgressBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) dragEnd();
}

void AudioProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = trackRect();
  const double r = track.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(kBarRestColor);
  p.drawRoundedRect(track, r, r);
  QRectF played = track;
  played.setWidth(track.width() * percentage_ / 100.0);
  p.setBrush(color_);
  // At 0 % no played part is drawn, but the thumb below still sits at the track's left end.
  if (played.width() > 0) p.drawRoundedRect(played, r, r);
  const double thumb = su(24);
  p.drawEllipse(QPointF(played.right(), track.center().y()), thumb / 2, thumb / 2);

  p.setFont(textFont());
  p.setPen(kBarTextColor);
  const QRectF texts(0, su(24) + su(8), width(), QFontMetricsF(textFont()).height());
  p.drawText(texts, Qt::AlignLeft | Qt::AlignVCenter, positionText_);
  p.drawText(texts, Qt::AlignRight | Qt::AlignVCenter, durationText_);
}
