/*
 * Shows a picture under a crop rectangle and lets the user pan, zoom and resize the crop. The
 * state is two rectangles in widget coordinates, picture_ and crop_, which cropRectInImage turns
 * into image pixels on demand. layOut computes both afresh from the image, padding and aspect
 * ratio, so new settings or a resize start over from the fitted layout. Mouse and wheel events
 * lead to dragCorner, pan and zoomBy, which report through changed; the setters and resizing do
 * not.
 */
#include "app/widgets/media/image_crop_editor.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/core/units.h"
#include "app/media/image_crop.h"
#include "app/paint/crop_layer_painter.h"

namespace {

const QColor kOutsideColor(0, 0, 0, 153);  // black at 60 %

// Corners are numbered clockwise from the top left, so (corner + 2) % 4 is the opposite one, as
// dragCorner needs.
QPointF cornerPoint(const QRectF& r, int corner) {
  switch (corner) {
    case 0: return r.topLeft();
    case 1: return r.topRight();
    case 2: return r.bottomRight();
    default: return r.bottomLeft();
  }
}

}  // namespace

ImageCropEditor::ImageCropEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("image_crop_editor"));
  setMouseTracking(false);
}

void ImageCropEditor::setPictureBytes(const QByteArray& bytes) {
  bytes_ = bytes;
  image_ = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
  layOut();
  update();
}

void ImageCropEditor::setSettings(const Settings& settings) {
  settings_ = settings;
  layOut();
  update();
}

void ImageCropEditor::setAspectRatio(double aspect) {
  if (settings_.aspectRatio == aspect) return;
  settings_.aspectRatio = aspect;
  layOut();
  update();
}

QRectF ImageCropEditor::layoutRect() const {
  return QRectF(rect()).marginsRemoved(settings_.padding);
}

void ImageCropEditor::layOut() {
  // Cleared first, so an early return leaves both empty, which the other methods test before
  // working.
  picture_ = {};
  crop_ = {};
  if (image_.isNull()) return;
  const QRectF area = layoutRect();
  if (area.width() <= 0 || area.height() <= 0) return;
  // The smaller ratio fits the whole picture: 800 x 300 in a 400 x 300 area gives min(0.5, 1) =
  // 0.5, shown as 400 x 150.
  fitScale_ = std::min(area.width() / image_.width(), area.height() / image_.height());
  const QSizeF shown(image_.width() * fitScale_, image_.height() * fitScale_);
  picture_ = QRectF(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
  crop_ = fitAspectRect(picture_, settings_.aspectRatio);
}

std::optional<QRectF> ImageCropEditor::cropRectInImage() const {
  if (image_.isNull() || crop_.isEmpty()) return std::nullopt;
  return ::cropRectInImage(crop_, picture_, image_.size());
}

void ImageCropEditor::reset() {
  layOut();
  update();
  changed();
}

void ImageCropEditor::changed() {
  if (onChanged_) onChanged_();
}

void ImageCropEditor::clampPicture() {
  if (picture_.isEmpty() || crop_.isEmpty()) return;
  // The picture never leaves a gap inside the crop rectangle.
  const double need = std::max(crop_.width() / picture_.width(), crop_.height() / picture_.height());
  // Growing comes before shifting, because the shifts below can close the gaps on both sides only
  // when the picture is at least as large as the crop. A picture 100 wide under a crop 200 wide
  // gives need = 2.
  if (need > 1) {
    const QPointF c = crop_.center();
    const QPointF rel = (picture_.topLeft() - c) * need;
    picture_ = QRectF(c + rel, picture_.size() * need);
  }
  double dx = 0, dy = 0;
  if (picture_.left() > crop_.left()) dx = crop_.left() - picture_.left();
  if (picture_.right() < crop_.right()) dx = crop_.right() - picture_.right();
  if (picture_.top() > crop_.top()) dy = crop_.top() - picture_.top();
  if (picture_.bottom() < crop_.bottom()) dy = crop_.bottom() - picture_.bottom();
  picture_.translate(dx, dy);
}

void ImageCropEditor::pan(QPointF delta) {
  if (picture_.isEmpty()) return;
  picture_.translate(delta);
  clampPicture();
  update();
  changed();
}

void ImageCropEditor::zoomBy(double factor, QPointF anchor) {
  if (picture_.isEmpty() || factor <= 0) return;
  const double scale = picture_.width() / image_.width();
  const double maxScale = fitScale_ * settings_.maxZoom;
  // The lowest scale at which the picture still covers the crop. It also bounds the upper limit
  // from below, since std::clamp requires a low end no greater than the high end.
  const double minScale = std::max(crop_.width() / image_.width(), crop_.height() / image_.height());
  const double next = std::clamp(scale * factor, minScale, std::max(minScale, maxScale));
  const double f = next / scale;
  // Keeps the picture point under the anchor in place: with anchor x = 100, left edge 40 and f =
  // 2, the new left edge is 100 - 60 * 2 = -20. clampPicture may still shift it afterwards.
  picture_ = QRectF(anchor + (picture_.topLeft() - anchor) * f, picture_.size() * f);
  clampPicture();
  update();
  changed();
}

void ImageCropEditor::dragCorner(int corner, QPointF delta) {
  if (crop_.isEmpty() || corner < 0 || corner > 3) return;
  // The crop can grow only over the picture and inside the padding.
  const QRectF bounds = picture_.intersected(layoutRect());
  const QPointF anchor = cornerPoint(crop_, (corner + 2) % 4);
  const double sx = (corner == 1 || corner == 2) ? 1 : -1;
  const double sy = (corner == 2 || corner == 3) ? 1 : -1;
  const double availW = sx > 0 ? bounds.right() - anchor.x() : anchor.x() - bounds.left();
  const double availH = sy > 0 ? bounds.bottom() - anchor.y() : anchor.y() - bounds.top();
  const QPointF moved = cornerPoint(crop_, corner) + delta;
  // Lowered to the room available, so the minimum in the clamps below does not exceed their
  // maximum.
  const double minSide = std::min({su(80), availW, availH});
  double w = std::clamp(sx * (moved.x() - anchor.x()), minSide, availW);
  double h = std::clamp(sy * (moved.y() - anchor.y()), minSide, availH);
  const double aspect = settings_.aspectRatio;
  // The side that is too long for the ratio is cut, so neither side grows here: with aspect 1, 300
  // x 100 becomes 100 x 100.
  if (aspect > 0) {
    if (w / h > aspect) w = h * aspect;
    else h = w / aspect;
    if (w > availW) { w = availW; h = w / aspect; }
    if (h > availH) { h = availH; w = h * aspect; }
  }
  const double left = sx > 0 ? anchor.x() : anchor.x() - w;
  const double top = sy > 0 ? anchor.y() : anchor.y() - h;
  crop_ = QRectF(left, top, w, h);
  update();
  changed();
}

int ImageCropEditor::cornerAt(QPointF pos) const {
  if (crop_.isEmpty()) return -1;
  // This is the full side of a square centred on the corner: 60 px reaches 30 px each way. Where
  // squares overlap, the lowest corner number wins.
  const double touch = settings_.handleTouchSize > 0 ? settings_.handleTouchSize : su(60);
  for (int c = 0; c < 4; ++c) {
    const QPointF p = cornerPoint(crop_, c);
    if (std::abs(p.x() - pos.x()) <= touch / 2 && std::abs(p.y() - pos.y()) <= touch / 2) return c;
  }
  return -1;
}

void ImageCropEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (image_.isNull() || picture_.isEmpty()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(picture_, image_);
  QPainterPath outside;
  outside.addRect(QRectF(rect()));
  QPainterPath inside;
  inside.addRect(crop_);
  p.fillPath(outside.subtracted(inside), kOutsideColor);
  const CropLayerPainter layer(settings_.aspectRatio != 0);
  const CropLayerInputs in = CropLayerInputs::forCropPage(crop_);
  layer.drawCropLines(p, size(), in);
  layer.drawCropCorners(p, size(), in);
}

void ImageCropEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void ImageCropEditor::mousePressEvent(QMouseEvent* e) {
  last_ = e->position();
  dragCorner_ = cornerAt(last_);
  panning_ = dragCorner_ < 0 && !picture_.isEmpty();
  e->accept();
}

void ImageCropEditor::mouseMoveEvent(QMouseEvent* e) {
  const QPointF delta = e->position() - last_;
  // Moved on with every event, so delta is the step since the last one, as pan and dragCorner add
  // it to the current rectangles.
  last_ = e->position();
  if (dragCorner_ >= 0) dragCorner(dragCorner_, delta);
  else if (panning_) pan(delta);
  e->accept();
}

void ImageCropEditor::mouseReleaseEvent(QMouseEvent* e) {
  dragCorner_ = -1;
  panning_ = false;
  e->accept();
}

void ImageCropEditor::wheelEvent(QWheelEvent* e) {
  const double steps = e->angleDelta().y() / 120.0;
  // An angle of 120 is one step and zooms by 1.1, two steps by 1.21; negative steps shrink by the
  // same ratio.
  if (steps != 0) zoomBy(std::pow(1.1, steps), e->position());
  e->accept();
}
