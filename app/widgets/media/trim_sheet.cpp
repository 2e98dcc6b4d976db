/*
 * Lets the user pick a part of a video on a strip of thumbnails and answers that range to the
 * caller. The sheet owns the trim controller, through which it and the editor reach the geometry,
 * the strip and the player. The editor turns drags into pending offsets and folds the handles'
 * offsets in when the drag ends; the sheet gets changed ranges through a callback and renews its
 * labels. Loading runs as a coroutine, and a confirm made meanwhile is kept until it ends. The
 * sheet answers before it closes its route, and showVideoTrimSheet() hands that answer on as a
 * task.
 */
#include "app/widgets/media/trim_sheet.h"

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>

#include "app/core/date_format.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/image_provider.h"
#include "app/media/video_player_client.h"
#include "app/paint/colors.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/gallery.h"
#include "tavrin/texture_registry.h"

namespace {

constexpr double kMaxRowSu = 1024;
constexpr double kSideMarginSu = 100;
constexpr double kHandleWidth = 12;
constexpr double kStripHeight = 60;
constexpr double kCreatingSizeSu = 122;
constexpr double kPlayheadGrabPx = 6;

QString minSec(TrimDuration d) { return formatMinSec(d.count() / 1'000'000); }

// The white cross at the sheet's leading edge.
class CloseGlyphButton : public QAbstractButton {
 public:
  explicit CloseGlyphButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
  QSize sizeHint() const override {
    const int side = std::max(32, int(su(88)));
    return QSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, std::max(2.0, su(4)), Qt::SolidLine, Qt::RoundCap));
    // An inset of 32 percent on each side leaves the middle 36 percent for the cross: 16 to 34 on
    // a 50-pixel button.
    const QRectF r = QRectF(rect()).adjusted(width() * 0.32, height() * 0.32, -width() * 0.32, -height() * 0.32);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
  }
};

}  // namespace

// ---- editor

VideoTrimEditor::VideoTrimEditor(VideoTrimController* controller,
                                 std::function<void(TrimDuration, TrimDuration)> onRange, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  const TrimEditorState& e = controller_->editor();
  // The size is taken once from the controller's geometry, so the controller has to be configured
  // before the editor is made.
  setFixedSize(int(std::ceil(e.editorWidth)), int(std::ceil(e.stripHeight)));
  // report() later reads the callback from the controller's state, not from this widget.
  controller_->attachView(std::move(onRange));
  controller_->onChange(this, [this] { update(); });
  controller_->strip().onChange(this, [this] { update(); });
}

QSize VideoTrimEditor::sizeHint() const { return size(); }

// Finds what lies under x, with pending movement counted in. The left and right offsets run from
// the editor's edges to the outer edges of the handles. With editorWidth 400, handleWidth 12, left
// 50 and right 30, the handles cover 50 to 62 and 358 to 370, and what lies between them is
// inside.
VideoTrimEditor::Target VideoTrimEditor::targetAt(double x) const {
  const TrimEditorState& e = controller_->editor();
  const double left = e.left + e.leftDragDelta;
  const double rightEdge = e.editorWidth - e.right - e.rightDragDelta;
  const double playhead = e.playhead + e.playheadDragDelta;
  // Tested before the handles, but strictly between their inner edges, so the playhead cannot take
  // a press that lands on a handle. The offset marks the playhead's left side, hence the half
  // width to reach its middle.
  if (std::abs(x - (playhead + VideoTrimController::kPlayheadWidth / 2)) <= kPlayheadGrabPx &&
      x > left + e.handleWidth && x < rightEdge - e.handleWidth)
    return playheadTarget;
  if (x < left) return leftOfSelection;
  if (x <= left + e.handleWidth) return leftHandle;
  if (x > rightEdge) return rightOfSelection;
  if (x >= rightEdge - e.handleWidth) return rightHandle;
  return inside;
}

void VideoTrimEditor::dragStart(double x) {
  target_ = targetAt(x);
  dragging_ = true;
  lastX_ = x;
  // Kept because dragUpdate() gets the whole distance since the press and places the strip from
  // this start.
  scrollStart_ = controller_->strip().scrollOffset();
}

// dx is the total distance from the press, so each call overwrites the pending offset and repeated
// calls do not add up. The committed left and right stay as they were until dragEnd().
void VideoTrimEditor::dragUpdate(double dx) {
  if (!dragging_) return;
  TrimEditorState& e = controller_->editor();
  // The selection's width without the pending movement.
  const double base = e.editorWidth - 2 * e.handleWidth - e.left - e.right;
  switch (target_) {
    case leftHandle: {
      // Moving the left handle by d makes the selection base - d wide, so the editor's edge and
      // maxWidth limit d from below and minWidth from above. With left 50, base 296, maxWidth 320
      // and minWidth 60 the range is -24 to 236, and a pull of -40 stops at -24.
      const double lo = std::max(-e.left, base - e.maxWidth);
      const double hi = base - e.minWidth;
      // std::clamp needs its bounds in order. They cross when, for instance, even a pull to the
      // edge leaves less than minWidth; the handle then stays put.
      e.leftDragDelta = lo <= hi ? std::clamp(dx, lo, hi) : 0;
      report();
      break;
    }
    case rightHandle: {
      const double lo = std::max(-e.right, base - e.maxWidth);
      const double hi = base - e.minWidth;
      // The right offset grows as the pointer goes left, so dx is negated: -40 narrows a selection
      // of 296 to 256.
      e.rightDragDelta = lo <= hi ? std::clamp(-dx, lo, hi) : 0;
      report();
      break;
    }
    case playheadTarget: {
      const double lo = controller_->trimAreaLeft() - e.playhead;
      const double hi = controller_->trimAreaRight() - e.playhead;
      // The trim area's edges, taken as offsets from the playhead, are sorted because std::clamp
      // needs the lower one first.
      e.playheadDragDelta = std::clamp(dx, std::min(lo, hi), std::max(lo, hi));
      controller_->seekToPlayhead();
      break;
    }
    default:
      // The handles stay while the strip moves under them: from offset 100, a drag of 30 to the
      // right asks for 70.
      controller_->strip().scrollTo(scrollStart_ - dx);
      report();
      break;
  }
  controller_->notifyChanged();
}

void VideoTrimEditor::dragEnd() {
  if (!dragging_) return;
  dragging_ = false;
  TrimEditorState& e = controller_->editor();
  // Each pending offset is added and cleared as a pair, or the movement would be counted twice.
  // This comes before the playhead calls, so the controller has the final edges by then.
  e.left += e.leftDragDelta;
  e.leftDragDelta = 0;
  e.right += e.rightDragDelta;
  e.rightDragDelta = 0;
  const double playhead = e.playhead + e.playheadDragDelta;
  controller_->setPlayhead(playhead, true);
  controller_->updatePlayheadTween();
  // A playhead drag moves neither handle nor strip, so there is no new range to report.
  if (target_ != playheadTarget) report();
  controller_->notifyChanged();
}

void VideoTrimEditor::report() {
  const TrimEditorState& e = controller_->editor();
  if (!e.onRange) return;
  const VideoTrimRange r = controller_->selection();
  e.onRange(r.start, r.end);
}

void VideoTrimEditor::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, which ignores the event and lets it pass on to the sheet.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragStart(event->position().x());
  event->accept();
}

void VideoTrimEditor::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  // lastX_ stays at the press position for the whole drag, which makes this the total distance.
  dragUpdate(event->position().x() - lastX_);
  event->accept();
}

void VideoTrimEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseReleaseEvent(event);
  // The release may come at a place that no move event told of, so its position is applied before
  // the drag is committed.
  dragUpdate(event->position().x() - lastX_);
  dragEnd();
  event->accept();
}

void VideoTrimEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TrimEditorState& e = controller_->editor();
  const TrimThumbnailStrip& strip = controller_->strip();
  const TrimThumbnailLayout& l = strip.layoutInfo();
  const double hw = e.handleWidth;
  const QRectF stripArea(hw, 0, e.editorWidth - 2 * hw, e.stripHeight);

  p.save();
  p.setClipRect(stripArea);
  p.fillRect(stripArea, QColor(0x22, 0x22, 0x22));
  const TrimThumbnails& thumbs = strip.thumbnails();
  for (int i = 0; i < thumbs.size() && i < l.thumbnailCount; ++i) {
    // Cells start after the left handle's width and shift with the scroll: with 12-pixel handles,
    // 40-pixel thumbnails and a scroll of 100, cell 3 starts at 32. Empty entries and images that
    // cannot be decoded leave the dark background.
    const QRectF cell(hw + i * l.thumbnailWidth - strip.scrollOffset(), 0, l.thumbnailWidth, e.stripHeight);
    if (!cell.intersects(stripArea) || !thumbs[i]) continue;
    const QImage img = QImage::fromData(*thumbs[i]);
    if (!img.isNull()) p.drawImage(cell, img);
  }
  p.restore();

  const double left = e.left + e.leftDragDelta;
  const double rightEdge = e.editorWidth - e.right - e.rightDragDelta;
  // The shade reaches the handles' inner edges, so the handles have to be painted after it. With
  // left 50 and 12-pixel handles it covers 12 to 62.
  p.fillRect(QRectF(hw, 0, std::max(0.0, left), e.stripHeight), QColor(0, 0, 0, 150));
  p.fillRect(QRectF(rightEdge - hw, 0, std::max(0.0, e.editorWidth - hw - (rightEdge - hw)), e.stripHeight),
             QColor(0, 0, 0, 150));

  const QColor frame(0xFF, 0xFF, 0xFF);
  p.setPen(Qt::NoPen);
  p.setBrush(frame);
  p.drawRoundedRect(QRectF(left, 0, hw, e.stripHeight), 3, 3);
  p.drawRoundedRect(QRectF(rightEdge - hw, 0, hw, e.stripHeight), 3, 3);
  p.fillRect(QRectF(left + hw, 0, rightEdge - hw - left - hw, 2), frame);
  p.fillRect(QRectF(left + hw, e.stripHeight - 2, rightEdge - hw - left - hw, 2), frame);
  p.setBrush(QColor(0x99, 0x99, 0x99));
  for (double x : {left + hw / 2, rightEdge - hw / 2})
    p.drawRoundedRect(QRectF(x - 1, e.stripHeight * 0.35, 2, e.stripHeight * 0.3), 1, 1);

  const double playhead = e.playhead + e.playheadDragDelta;
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(playhead, 2, VideoTrimController::kPlayheadWidth, e.stripHeight - 4), 2, 2);
}

// ---- sheet

double VideoTrimSheet::editorWidthFor(double windowWidth) {
  return std::min(su(kMaxRowSu), windowWidth) - su(kSideMarginSu);
}

VideoTrimSheet::VideoTrimSheet(Args args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  VideoTrimConfig config;
  config.editorWidth = editorWidthFor(windowWidth());
  config.handleWidth = kHandleWidth;
  config.stripHeight = kStripHeight;
  config.minLength = args_.minLength;
  config.maxLength = args_.maxLength;
  config.visibleSpan = args_.initialLength;
  controller_ = std::make_unique<VideoTrimController>(config);

  auto* close = new CloseGlyphButton(this);
  connect(close, &QAbstractButton::clicked, this, [this] { closeSheet(); });
  close_ = close;
  auto* confirm = new FlatTextButton(tr_("global_toast_btn_confirm"), colorWhite, std::max(12.0, sp(30)),
                                     QFont::Medium, this);
  connect(confirm, &QAbstractButton::clicked, this, [this] { this->confirm(); });
  confirm_ = confirm;

  creating_ = buildCreatingAnimation(su(kCreatingSizeSu));
  creating_->setParent(this);

  auto makeLabel = [this](Qt::Alignment align) {
    auto* l = new QLabel(this);
    l->setAlignment(align | Qt::AlignVCenter);
    QFont f = l->font();
    f.setPixelSize(std::max(11, int(sp(26))));
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); background: transparent;"));
    l->hide();
    return l;
  };
  startLabel_ = makeLabel(Qt::AlignLeft);
  lengthLabel_ = makeLabel(Qt::AlignHCenter);
  endLabel_ = makeLabel(Qt::AlignRight);

  editor_ = new VideoTrimEditor(
      controller_.get(),
      [this](TrimDuration start, TrimDuration end) {
        // confirm() answers from these two fields, so they have to follow each report of the
        // editor.
        start_ = start;
        end_ = end;
        rebuild();
      },
      this);
  editor_->hide();

  icon_.setValue(1);
  icon_.onValue(this, [this] { update(); });
  controller_->onChange(this, [this] {
    const bool playing = controller_->isPlaying();
    // The controller also notifies during drags; without this check each of those calls would
    // start the fade again.
    if (playing != lastPlaying_) {
      lastPlaying_ = playing;
      icon_.animateTo(playing ? 0 : 1, 200);
    }
  });
  connect(&tavrin::TextureRegistry::instance(), &tavrin::TextureRegistry::frameAvailable, this,
          [this](qint64 id) {
            // The registry's signal carries a texture id, and frames of other textures are passed
            // over. Just the video's box is repainted.
            if (controller_->player() && controller_->player()->textureId() == id) update(videoRect().toAlignedRect());
          });
  // Started last, since load() goes on to rebuild() and confirm(), which use the widgets made
  // above.
  load();
}

// The caller's width comes first, then that of the router's window, and 1200 stands in when there
// is neither.
double VideoTrimSheet::windowWidth() const {
  if (args_.windowWidth > 0) return args_.windowWidth;
  if (Router* r = installedRouter(); r && r->host()) return r->host()->window()->width();
  return 1200;
}

VideoTrimSheet::~VideoTrimSheet() {
  // The sheet's answer is owed once, whichever way it goes.
  if (!done_ && args_.onResult) args_.onResult(std::nullopt);
}

QSize VideoTrimSheet::sizeHint() const {
  if (parentWidget()) return parentWidget()->size();
  return QSize(int(windowWidth()), 800);
}

Task<> VideoTrimSheet::load() {
  QPointer<VideoTrimSheet> self(this);
  const bool ok = co_await controller_->loadVideo(args_.video);
  // The sheet may be destroyed during the wait, so no member may be touched before this check.
  if (!self) co_return;
  if (!ok) {
    log("VideoTrimSheet load error ", args_.video.path().right(60));
    failed_ = true;
    if (confirmPending_) confirm();
    co_return;
  }
  const VideoTrimRange r = controller_->selection();
  start_ = r.start;
  end_ = r.end;
  // Set before rebuild(), whose layout pass goes by it to show the labels and the editor and to
  // hide the waiting animation.
  ready_ = true;
  rebuild();
  // A confirm tapped while the clip loaded answers now, with the range it would have shown.
  if (confirmPending_) confirm();
}

QString VideoTrimSheet::startText() const { return minSec(start_); }
QString VideoTrimSheet::lengthText() const { return minSec(end_ - start_); }
QString VideoTrimSheet::endText() const { return minSec(end_); }
double VideoTrimSheet::playIconOpacity() const { return icon_.value(); }

void VideoTrimSheet::rebuild() {
  startLabel_->setText(startText());
  lengthLabel_->setText(lengthText());
  endLabel_->setText(endText());
  // The handler does the layout and the visibility and does not read its argument, so null will
  // do.
  resizeEvent(nullptr);
  update();
}

void VideoTrimSheet::resizeEvent(QResizeEvent*) {
  const int barH = std::max(36, int(su(88)));
  const QSize closeSize = close_->sizeHint();
  close_->setGeometry(int(su(20)), (barH - closeSize.height()) / 2, closeSize.width(), closeSize.height());
  const QSize confirmSize = confirm_->sizeHint();
  confirm_->setGeometry(width() - int(su(30)) - confirmSize.width(), (barH - confirmSize.height()) / 2,
                        confirmSize.width(), confirmSize.height());

  const QSize cs = creating_->sizeHint();
  creating_->setGeometry((width() - cs.width()) / 2, (height() - cs.height()) / 2, cs.width(), cs.height());
  creating_->setVisible(!ready_);

  const int editorH = editor_->height();
  const int editorY = height() - editorH;
  editor_->move((width() - editor_->width()) / 2, editorY);
  const int rowW = int(std::min(su(kMaxRowSu), double(width())));
  const int rowH = std::max(16, int(sp(40)));
  const int rowY = editorY - int(su(20)) - rowH;
  const int rowX = (width() - rowW) / 2;
  startLabel_->setGeometry(rowX, rowY, rowW / 3, rowH);
  // The middle label takes what the division by three leaves over: a row of 100 splits into 33, 34
  // and 33.
  lengthLabel_->setGeometry(rowX + rowW / 3, rowY, rowW - 2 * (rowW / 3), rowH);
  endLabel_->setGeometry(rowX + rowW - rowW / 3, rowY, rowW / 3, rowH);
  for (QWidget* w : {static_cast<QWidget*>(startLabel_), static_cast<QWidget*>(lengthLabel_),
                     static_cast<QWidget*>(endLabel_), static_cast<QWidget*>(editor_)})
    w->setVisible(ready_);
}

QRectF VideoTrimSheet::videoRect() const {
  // The box is empty until the clip is ready, so a tap before that hits nothing.
  if (!ready_ || !controller_->player()) return {};
  const double top = std::max(36.0, su(88));
  // Repeats the label height and gap that resizeEvent() uses, plus a further gap, so a change
  // there has to be made here as well.
  const double bottom = editor_->y() - su(20) - std::max(16.0, sp(40)) - su(40);
  const QRectF area(0, top, width(), std::max(0.0, bottom - top));
  const double a = controller_->player()->value().aspectRatio();
  // The source size carries just the ratio: 1.5 gives 1500 by 1000, which fits a 600 by 600 area
  // as 600 by 400.
  return fittedRect(QSizeF(a * 1000, 1000), area, BoxFit::contain);
}

void VideoTrimSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // With WA_OpaquePaintEvent Qt clears nothing beforehand, so the whole rectangle has to be filled
  // first.
  p.fillRect(rect(), Qt::black);
  if (!ready_) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = videoRect();
  const QImage frame = controller_->player()->currentFrame();
  if (!frame.isNull()) p.drawImage(box, frame);
  const double opacity = icon_.value();
  if (opacity <= 0) return;
  p.setOpacity(opacity);
  p.setRenderHint(QPainter::Antialiasing);
  const double d = std::max(28.0, su(110));
  const QPointF c = box.center();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 110));
  p.drawEllipse(c, d / 2, d / 2);
  QPainterPath tri;
  const double s = d * 0.36;
  // Reaching 0.38 of s to the left and 0.58 to the right puts the triangle's centre of mass close
  // to the disc's centre.
  tri.moveTo(c.x() - s * 0.38, c.y() - s / 2);
  tri.lineTo(c.x() + s * 0.58, c.y());
  tri.lineTo(c.x() - s * 0.38, c.y() + s / 2);
  tri.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(tri);
}

void VideoTrimSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && videoRect().contains(event->position())) togglePlayback();
}

void VideoTrimSheet::togglePlayback() {
  if (!controller_->isInitialized()) return;
  if (!controller_->isPlaying())
    controller_->loopPlayback();
  else
    controller_->pause();
}

void VideoTrimSheet::finish(std::optional<VideoTrimRange> result) {
  if (done_) return;
  // Set before the callback and the closing, so that a second call or the destructor finds the
  // answer already given.
  done_ = true;
  controller_->pause();
  // The answer goes out before the route closes, because the end of the route completes the same
  // task with nothing in showVideoTrimSheet().
  if (args_.onResult) args_.onResult(result);
  closeModalRouteOf(this);
}

void VideoTrimSheet::closeSheet() { finish(std::nullopt); }

void VideoTrimSheet::confirm() {
  // Asked first: ready_ stays false after a failed load too, and the next branch would wait for a
  // load that is already over.
  if (failed_) {
    // The clip never loaded: there is no range to answer, and the user is told so.
    confirmPending_ = false;
    showToast(tr_("global_video_load_error"));
    return;
  }
  if (!ready_) {
    confirmPending_ = true;
    return;
  }
  confirmPending_ = false;
  finish(VideoTrimRange{start_, end_});
}

Task<std::optional<VideoTrimRange>> showVideoTrimSheet(LocalFile video, TrimDuration maxLength,
                                                       TrimDuration minLength, TrimDuration initialLength) {
  Completer<std::optional<VideoTrimRange>> done;
  Router* r = installedRouter();
  if (!r) {
    log("showVideoTrimSheet no router");
    done.complete(std::nullopt);
    return done.task();
  }
  // The function takes the longest length before the shortest, while Args has the shortest first.
  // The lambda holds a copy of the completer, so copies have to share one result for the returned
  // task to resolve.
  VideoTrimSheet::Args args{video, minLength, maxLength, initialLength,
                            [done](std::optional<VideoTrimRange> range) mutable { done.complete(range); }};
  // Filled in before the lambda below copies args; a later change would not reach the sheet.
  if (r->host()) args.windowWidth = r->host()->window()->width();
  ModalOptions options;
  options.dismissible = false;
  options.maskArgb = 0xFF000000;
  Task<QVariant> route = r->pushModal([args] { return new VideoTrimSheet(args); }, options);
  // Answers with nothing when the route ends, should no range have come by then.
  route.then([done]() mutable { done.complete(std::nullopt); });
  return done.task();
}
