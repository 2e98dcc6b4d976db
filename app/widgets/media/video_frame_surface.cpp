/*
 * Paints the current frame of a player that it looks up through a callback each time, so it keeps
 * no player pointer of its own. A frame signal from the texture registry leads to update(), and
 * the paint event then takes the placement from frameRect() and draws in paintFrame(). The setters
 * only store their value and ask for a repaint.
 */
#include "app/widgets/media/video_frame_surface.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "app/media/video_player_client.h"
#include "tavrin/texture_registry.h"

VideoFrameSurface::VideoFrameSurface(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The signal carries a texture id, which is compared with the player's own so that frames of
  // other players cause no repaint here. The player is looked up on arrival, so a swapped one is
  // followed without reconnecting.
  connect(&tavrin::TextureRegistry::instance(), &tavrin::TextureRegistry::frameAvailable, this,
          [this](qint64 id) {
            VideoPlayerController* c = controller();
            if (c && !c->isDisposed() && c->textureId() == id && isVisible()) update();
          });
}

void VideoFrameSurface::setControllerSource(std::function<VideoPlayerController*()> source) {
  source_ = std::move(source);
  update();
}

void VideoFrameSurface::setFit(BoxFit fit, Qt::Alignment alignment) {
  fit_ = fit;
  alignment_ = alignment;
  update();
}

void VideoFrameSurface::setFrameBox(std::optional<QSizeF> box) {
  frameBox_ = box;
  update();
}

QRectF VideoFrameSurface::frameRect() const {
  VideoPlayerController* c = controller();
  if (!c || c->isDisposed()) return QRectF();
  const QImage frame = c->currentFrame();
  if (frame.isNull()) return QRectF();
  QRectF box(rect());
  if (frameBox_) {
    box = QRectF(QPointF(0, 0), *frameBox_);
    box.moveCenter(QRectF(rect()).center());
  }
  return fittedRect(QSizeF(frame.size()), box, fit_, alignment_);
}

void VideoFrameSurface::paintFrame(QPainter& p) const {
  const QRectF target = frameRect();
  // An empty rectangle also stands for a missing or disposed player, so the controller()
  // dereference below depends on this return.
  if (target.isEmpty()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, controller()->currentFrame());
}

void VideoFrameSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintFrame(p);
}
