/*
 * Runs one player through its life: start() builds it and arms a delay, initialise() awaits it,
 * onValue() follows its notifications, and the next start() or the destructor disposes it. Taps,
 * visibility reports and holding all end in play() or pause(), which return early when there is
 * nothing to change. `playing_` mirrors the player's state, while `initialised_` decides between
 * the loading picture and the child widgets. State changes reach the cover, the surface and the
 * slider through rebuild().
 */
#include "app/widgets/media/video_preview.h"

#include <QtCore/QEvent>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/core/url_cache_key.h"
#include "app/media/video_player_client.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/video_frame_surface.h"
#include "app/widgets/media/video_time_label.h"

namespace {

constexpr double kPlayIconSu = 110;

void drawPlayIcon(QPainter& p, QPointF centre, double diameter) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 110));
  p.drawEllipse(centre, diameter / 2, diameter / 2);
  // The triangle reaches 0.38 s to the left and 0.58 s to the right, which puts its centre of mass
  // near the circle's centre. For a diameter of 100, s is 36 and the corners lie about 14 left and
  // 21 right.
  const double s = diameter * 0.36;
  QPainterPath tri;
  tri.moveTo(centre.x() - s * 0.38, centre.y() - s / 2);
  tri.lineTo(centre.x() + s * 0.58, centre.y());
  tri.lineTo(centre.x() - s * 0.38, centre.y() + s / 2);
  tri.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(tri);
  p.restore();
}

void drawLoading(QPainter& p, QPointF centre, double size, double turn) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double r = size / 2 - 2;
  QPen track(QColor(255, 255, 255, 60), std::max(2.0, size / 12));
  p.setPen(track);
  p.drawEllipse(centre, r, r);
  QPen arc(QColor(0x19, 0x73, 0xF9), std::max(2.0, size / 12), Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign turns the
  // arc clockwise as `turn` grows: 0.25 gives -1440, a quarter turn.
  p.drawArc(box, int(-turn * 360 * 16), 100 * 16);
  p.restore();
}

}  // namespace

// The video itself with the play icon, and the tap layer.
class VideoPreview::Surface : public VideoFrameSurface {
 public:
  explicit Surface(VideoPreview* owner) : VideoFrameSurface(owner), owner_(owner) {
    // Asks the owner at each call, because start() replaces the controller during the surface's
    // life.
    setControllerSource([owner] { return owner->controller(); });
    setFit(owner->options_.fit, owner->options_.alignment);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintFrame(p);
    if (owner_->options_.showPlayIcon && owner_->initialised_ && !owner_->playing_)
      drawPlayIcon(p, QRectF(rect()).center(), std::max(28.0, su(kPlayIconSu)));
  }
  void mousePressEvent(QMouseEvent* e) override {
    // A press of another button clears the mark, so a tap needs a left press here followed by a
    // left release inside the surface.
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) &&
        owner_->options_.tapToToggle)
      owner_->toggle();
    pressed_ = false;
    e->accept();
  }

 private:
  VideoPreview* owner_;
  bool pressed_ = false;
};

VideoPreview::VideoPreview(VideoPreviewOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // A cover file wins over the cover text; with neither, the empty provider keeps the cover hidden
  // in layoutChildren().
  ImageProvider cover = options_.coverFile ? imageProviderForFile(*options_.coverFile)
                        : options_.cover.isEmpty() ? ImageProvider()
                                                   : imageProviderFor(options_.cover);
  // Sibling widgets stack in creation order: the cover lies lowest, the surface above it and the
  // slider on top.
  cover_ = new PictureView(cover, PictureViewOptions{.fit = options_.fit}, this);
  cover_->hide();
  surface_ = new Surface(this);
  surface_->hide();
  slider_ = new VideoTimeLabel(this);
  slider_->hide();

  loading_.onValue(this, [this] {
    if (!initialised_) update();
  });
  loading_.repeat();
  detector_ = new VisibilityDetector(this, [this](double f) {
    if (!disposed_) reportVisibleFraction(f);
  });
  start();
}

// The delay and the listeners are released before the player is disposed, so that neither calls
// into a view being torn down. The slider is detached because, as a child widget, it outlives the
// controller_ member and would keep a dangling pointer.
VideoPreview::~VideoPreview() {
  log("video dispose ", logAddress());
  delayTimer_.release();
  disposed_ = true;
  controllerLife_.release();
  slider_->setController(nullptr);
  // The controller goes with the view; its native player only when one was made.
  if (controller_) controller_->dispose();
}

QString VideoPreview::logAddress() const {
  if (options_.file) return options_.file->path();
  // A signed address stays out of the log.
  return options_.url.startsWith(QLatin1String("http")) ? urlWithoutQuery(options_.url) : options_.url;
}

// The same address is ignored only while no file is set, so a view showing a file can return to
// its earlier address. pause() must come before start(), while the old player is still in place.
void VideoPreview::setUrl(const QString& url) {
  if (!options_.file && url == options_.url) return;
  options_.url = url;
  options_.file.reset();
  pause();
  start();
}

// The address stays in the options, but start() looks at the file first.
void VideoPreview::setFile(const LocalFile& file) {
  if (options_.file && *options_.file == file) return;
  options_.file = file;
  pause();
  start();
}

void VideoPreview::start() {
  // Leaves the ready state while the old player still exists, since rebuild() lets the slider read
  // it. The children are hidden and the loading picture returns.
  if (initialised_) {
    initialised_ = false;
    playing_ = false;
    rebuild();
  }
  failed_ = false;
  userPaused_ = false;
  controllerLife_.release();
  slider_->setController(nullptr);
  if (controller_) controller_->dispose();

  log("Video initialize url ", logAddress());
  const QString& url = options_.url;
  if (options_.file) {
    controller_ = VideoPlayerController::file(*options_.file);
  } else if (url.startsWith(QLatin1String("assets/"))) {
    log("Video 初始化 assets ", url);
    controller_ = VideoPlayerController::asset(url);
  } else {
    // Anything but a web address is refused by the network entry and fails at start.
    controller_ = VideoPlayerController::network(url, options_.headers);
  }
  // The listener is attached before initialise() runs, because onValue() must see the player
  // become ready to set `initialised_`.
  controller_->onValue(controllerLife_, [this] { onValue(); });
  controller_->setLooping(options_.looping);
  slider_->setController(controller_.get());
  if (!loading_.isAnimating()) loading_.repeat();

  delayTimer_.release();
  VideoPlayerController* c = controller_.get();
  // A negative delay counts as 0. The pointer goes along so that initialise() can tell whether its
  // player is still the current one.
  appClock().after(std::max(0, options_.initDelayMs), delayTimer_, [this, c] { initialise(c); });
}

Task<> VideoPreview::initialise(VideoPlayerController* c) {
  QPointer<VideoPreview> self(this);
  const bool ready = co_await c->initialize();
  // The view may have been deleted, or given another player, during the wait. `self` is tested
  // first because the other tests read members, and `c` is only compared, not dereferenced.
  if (!self || disposed_ || controller_.get() != c || !ready) co_return;
  // A view that was never shown must not start by itself.
  visibleFraction_ = VisibilityDetector::visibleFractionOf(this);
  log("Video initialize ", options_.visibleThreshold, " ", visibleFraction_, " ", options_.width, " ",
      options_.height);
  if (options_.autoplay && visibleFraction_ >= options_.visibleThreshold)
    play();
  else
    syncPlaying();
}

// Handles one notification: an error, the first ready value, or the state of a running player. An
// error rebuilds the view once per start, but calls onController each time.
void VideoPreview::onValue() {
  if (disposed_ || !controller_) return;
  VideoPlayerController* c = controller_.get();
  const VideoPlayerValue& v = c->value();
  if (v.hasError()) {
    if (!failed_) {
      failed_ = true;
      rebuild();
    }
    if (options_.onController) options_.onController(c);
    return;
  }
  if (!initialised_) {
    if (!v.initialized) return;
    QPointer<VideoPreview> self(this);
    // The callback waits for the next frame, by which time the view may be gone or its player
    // replaced, hence the second check.
    afterNextFrame(this, [self, c] {
      if (self && self->controller_.get() == c && self->options_.onController) self->options_.onController(c);
    });
    initialised_ = true;
    loading_.stop();
    rebuild();
    return;
  }
  const qint64 position = std::max<qint64>(0, v.positionMs);
  // A duration of 0 never counts as the end. At 10000 of 10000 ms a view that does not loop
  // rewinds and pauses; a looping one leaves this notification alone.
  if (v.durationMs > 0 && position >= v.durationMs) {
    if (!options_.looping) {
      c->seekTo(0);
      pause();
    }
  } else if (!v.isPlaying) {
    pause();
  } else {
    // A player that starts after play() returned tells it here: the play mark goes.
    if (!playing_) {
      playing_ = true;
      rebuild();
    }
    slider_->setPosition(v.durationMs, position);
  }
}

// The mirror changes first: the controller tells its listeners at once, and the listener
// pauses a player that is not playing.
void VideoPreview::pause() {
  // This guard also ends the recursion: the notification raised by the controller's pause() comes
  // back through onValue(), which calls pause() again and finds `playing_` already false.
  if (!initialised_ || !playing_ || disposed_) return;
  playing_ = false;
  controller_->pause();
  syncPlaying();
}

// The mark is set only when a playing video is really stopped. It makes reportVisibleFraction()
// return early until toggle(), setHeld() or start() clears it; play() leaves it set.
void VideoPreview::pauseAsUser() {
  if (!initialised_ || !playing_ || disposed_) return;
  userPaused_ = true;
  pause();
}

// `held_` changes before anything else because play() refuses while it is set. On release the last
// stored fraction decides whether the video plays.
void VideoPreview::setHeld(bool held) {
  if (held_ == held) return;
  held_ = held;
  userPaused_ = false;  // a held view forgets a pause it was given before
  if (held)
    pause();
  else
    reportVisibleFraction(visibleFraction_);
}

void VideoPreview::play() {
  if (!initialised_ || playing_ || disposed_ || held_) return;
  playing_ = true;
  controller_->play();
  // Takes over what the player reports now. If it has not started yet, `playing_` falls back to
  // false and onValue() sets it on a later notification.
  syncPlaying();
}

void VideoPreview::syncPlaying() {
  if (disposed_ || !controller_) return;
  playing_ = controller_->value().isPlaying;
  rebuild();
}

void VideoPreview::toggle() {
  if (!options_.tapToToggle || held_) return;
  if (!playing_) {
    userPaused_ = false;
    play();
  } else {
    userPaused_ = true;
    pause();
  }
}

void VideoPreview::reportVisibleFraction(double fraction) {
  // Stored ahead of the guards, so that a report made while the view is held or paused by the user
  // still counts when setHeld(false) reads it.
  visibleFraction_ = fraction;
  if (!initialised_ || userPaused_ || !controller_ || !controller_->value().initialized) return;
  // A fraction equal to the threshold pauses: with 0.2, a report of 0.25 plays and one of 0.2 does
  // not.
  if (fraction > options_.visibleThreshold)
    play();
  else
    pause();
}

// A width or height of 0 in the options means the view's own size. Once ready, the height follows
// the aspect ratio instead: a width of 690 at 16:9 gives about 388, whatever options_.height says.
QRectF VideoPreview::videoBox() const {
  const double w = options_.width > 0 ? options_.width : width();
  double h = options_.height > 0 ? options_.height : height();
  if (initialised_ && controller_) h = w / controller_->value().aspectRatio();
  const QSizeF box(w, h);
  const QRectF area(rect());
  double x = area.left() + (area.width() - w) / 2;
  double y = area.top() + (area.height() - h) / 2;
  if (options_.alignment & Qt::AlignLeft) x = area.left();
  if (options_.alignment & Qt::AlignRight) x = area.right() + 1 - w;
  if (options_.alignment & Qt::AlignTop) y = area.top();
  if (options_.alignment & Qt::AlignBottom) y = area.bottom() + 1 - h;
  return QRectF(QPointF(x, y), box);
}

double VideoPreview::progressBottom() const {
  if (options_.progressBottom) return *options_.progressBottom;
  const QWidget* win = window();
  const double windowHeight = win ? win->height() : height();
  // The gap under a video centred in the window. A window of 1000 with a video of 600 gives 200,
  // and the slider sits su(50) below the picture's edge; a window of 700 gives 50, too little for
  // that, so the slider moves up over the picture.
  const double g = (windowHeight - videoBox().height()) / 2;
  if (g >= 100) return g - su(50);
  // The desktop reports no bottom inset.
  return su(10) + su(20) + g;
}

QSize VideoPreview::sizeHint() const {
  const QRectF box = videoBox();
  return QSize(int(std::ceil(box.width())), int(std::ceil(box.height())));
}

void VideoPreview::rebuild() {
  layoutChildren();
  slider_->refresh();
  update();
  // The play icon is drawn by the surface and depends on `playing_`, so a repaint is needed even
  // when no new frame arrives.
  surface_->update();
}

void VideoPreview::layoutChildren() {
  // Rounds outwards to whole pixels, so a fractional box is not cut at its edges.
  const QRect box = videoBox().toAlignedRect();
  cover_->setGeometry(box);
  surface_->setGeometry(box);
  const bool ready = initialised_;
  cover_->setVisible(ready && !cover_->source().isNull());
  surface_->setVisible(ready);
  const bool progress = ready && options_.showProgress;
  if (progress) {
    const int h = int(std::ceil(su(VideoTimeLabel::kHeightSu)));
    const int y = int(std::round(height() - progressBottom() - h));
    slider_->setGeometry(box.left(), y, box.width(), h);
    slider_->raise();
  }
  slider_->setVisible(progress);
  // sizeHint() follows videoBox(), which changes once the aspect ratio is known, so a parent
  // layout has to ask again.
  updateGeometry();
}

void VideoPreview::resizeEvent(QResizeEvent*) { layoutChildren(); }

void VideoPreview::paintEvent(QPaintEvent*) {
  if (initialised_) return;
  QPainter p(this);
  const QRectF box = videoBox();
  drawLoading(p, box.center(), std::max(16.0, su(kLoadingSizeSu)), loading_.value());
}
