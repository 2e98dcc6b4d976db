#pragma once
// The picture of a playing video: paints the newest frame of a player, repainting whenever
// the player publishes one. VideoPreview shows its video through it, and so can a card that
// plays in place. The frame is fitted into the view (or into a box of `frameBox` centred on
// the view) and cut to the view's rectangle.

#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/media/image_provider.h"

class QPainter;
class VideoPlayerController;

class VideoFrameSurface : public QWidget {
 public:
  explicit VideoFrameSurface(QWidget* parent = nullptr);

  // Where the player comes from, asked at every paint (not owned: the owner may swap or drop
  // it at any time); nothing is painted without one or once it is disposed.
  void setControllerSource(std::function<VideoPlayerController*()> source);
  VideoPlayerController* controller() const { return source_ ? source_() : nullptr; }
  void setFit(BoxFit fit, Qt::Alignment alignment = Qt::AlignCenter);
  // The box the frame is fitted into, centred on the view; the view's own size when none.
  void setFrameBox(std::optional<QSizeF> box);
  // Where the current frame lands in the view's coordinates; empty without a frame.
  QRectF frameRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The frame, for subclasses that paint more over it.
  void paintFrame(QPainter& painter) const;

 private:
  std::function<VideoPlayerController*()> source_;
  BoxFit fit_ = BoxFit::contain;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  std::optional<QSizeF> frameBox_;
};
