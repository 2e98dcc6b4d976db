/*
 * Works out crop rectangles and cuts pictures. The geometry functions are plain arithmetic with no
 * shared state: a ratio text becomes an aspect, an aspect becomes a centred rectangle, and a
 * screen rectangle is scaled to picture pixels. cropPictureBytes takes such a pixel rectangle and
 * uses a worker twice, first to decode, clamp and cut, then through imageToJpeg to scale and
 * encode.
 */
#include "app/media/image_crop.h"

#include <QtCore/QStringList>
#include <cmath>

#include "app/core/log.h"
#include "app/core/worker.h"
#include "app/media/image_ops.h"

CropRatio CropRatio::parse(const QString& text) {
  const QStringList parts = text.split(u':');
  if (parts.size() != 2) return {};
  bool okW = false, okH = false;
  const int w = parts[0].trimmed().toInt(&okW);
  const int h = parts[1].trimmed().toInt(&okH);
  if (!okW || !okH || w < 0 || h < 0) return {};
  return {w, h};
}

QSize CropRatio::nominalSize() const {
  // A free ratio has to leave here, since a zero side would be a divisor below. "16:9" gives 1920
  // x 1080 and "3:4" gives 1080 x 1440.
  if (isFree()) return {1080, 1080};
  if (h < w) return {w * 1080 / h, 1080};
  return {1080, h * 1080 / w};
}

QRectF fitAspectRect(const QRectF& bounds, double aspect) {
  if (aspect <= 0 || bounds.isEmpty()) return bounds;
  // Tries the full width first and falls back to the full height when that is too tall: aspect 1
  // in 300 x 100 gives 300 x 300, then 100 x 100.
  double w = bounds.width(), h = w / aspect;
  if (h > bounds.height()) {
    h = bounds.height();
    w = h * aspect;
  }
  return {bounds.center().x() - w / 2, bounds.center().y() - h / 2, w, h};
}

std::optional<QRectF> cropRectInImage(const QRectF& cropOnScreen, const QRectF& pictureOnScreen,
                                      QSize pictureSize) {
  if (pictureOnScreen.width() <= 0 || pictureOnScreen.height() <= 0 || pictureSize.isEmpty())
    return std::nullopt;
  const double sx = pictureSize.width() / pictureOnScreen.width();
  const double sy = pictureSize.height() / pictureOnScreen.height();
  // With a 400 x 200 picture shown 200 x 100 at (10, 20), a 50 x 50 crop at (60, 45) moves to (50,
  // 25) and scales to (100, 50), 100 x 100.
  const QRectF moved = cropOnScreen.translated(-pictureOnScreen.topLeft());
  return QRectF(moved.left() * sx, moved.top() * sy, moved.width() * sx, moved.height() * sy);
}

QRect clampCropRect(const QRectF& rectInImage, QSize pictureSize) {
  const int pw = pictureSize.width(), ph = pictureSize.height();
  // std::clamp below needs an upper bound of at least 0, so an empty picture must return first.
  if (pw <= 0 || ph <= 0) return {};
  const int x = std::clamp(int(std::trunc(rectInImage.left())), 0, pw - 1);
  const int y = std::clamp(int(std::trunc(rectInImage.top())), 0, ph - 1);
  // The size comes from the rectangle before its corner was clamped: left -10 and right 40 give x
  // 0 and width 50, not 40.
  int w = int(std::trunc(rectInImage.right() - rectInImage.left()));
  int h = int(std::trunc(rectInImage.bottom() - rectInImage.top()));
  w = std::min(w, pw - x);
  h = std::min(h, ph - y);
  if (w <= 0 || h <= 0) return {};
  return {x, y, w, h};
}

bool isInitialCropRect(const QRectF& initial, const QRectF& rect) {
  if (!(initial.left() < initial.right()) || !(initial.top() < initial.bottom())) return false;
  return std::abs(initial.left() - rect.left()) < 2.0 && std::abs(initial.top() - rect.top()) < 2.0 &&
         std::abs(initial.width() - rect.width()) < 2.0 &&
         std::abs(initial.height() - rect.height()) < 2.0;
}

namespace {

struct CutResult {
  QImage cut;
  QSize source;
  qint64 bufferBytes = 0;
  QString error;
};

}  // namespace

Task<CropOutcome> cropPictureBytes(QByteArray bytes, QRectF rectInImage, int sideLimit) {
  // Decoding and cutting the full-resolution picture stay off the UI thread.
  auto cutOnWorker = [bytes, rectInImage]() -> CutResult {
    QImage source = QImage::fromData(bytes);
    if (source.isNull()) return {{}, {}, 0, QStringLiteral("裁剪图片失败 empty srcImage")};
    source = source.convertToFormat(QImage::Format_RGBA8888);
    const QRect area = clampCropRect(rectInImage, source.size());
    if (area.isEmpty()) return {{}, source.size(), source.sizeInBytes(), QStringLiteral("裁剪区域为空")};
    return {source.copy(area), source.size(), source.sizeInBytes(), {}};
  };
  CutResult cut = co_await runOnWorker(cutOnWorker);
  CropOutcome outcome;
  outcome.sourceSize = cut.source;
  if (!cut.error.isEmpty()) {
    outcome.error = cut.error;
    co_return outcome;
  }
  log("crop 4 ", cut.bufferBytes);
  log("图片大小: ", QString::number(double(cut.bufferBytes) / (4.0 * 1048576.0), 'f', 2), "Mb");
  log("rect: ", rectInImage.left(), ", ", rectInImage.top(), ", ", rectInImage.right(), ", ",
      rectInImage.bottom());
  // The size before JPEG scaling: a 3000 x 2000 cut is reported as such, though with limit 1024
  // its JPEG is 1536 x 1024.
  outcome.cutSize = cut.cut.size();
  outcome.jpeg = co_await imageToJpeg(cut.cut, 90, sideLimit);
  log("s w: ", cut.source.width(), ", h: ", cut.source.height());
  log("d w: ", cut.cut.width(), ", h: ", cut.cut.height());
  co_return outcome;
}
