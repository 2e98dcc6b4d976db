#pragma once
// The maths of cutting a picked picture to a tool's aspect ratio: ratio texts, the crop
// rectangle between screen and picture pixels, and the cut itself (decoded and encoded on a
// worker, the shorter side of the result at most the size limit).

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"

// A ratio text "w:h" of whole numbers; 0 on either side (or a text that is not two numbers)
// means a free crop.
struct CropRatio {
  int w = 0;
  int h = 0;
  static CropRatio parse(const QString& text);
  bool isFree() const { return w == 0 || h == 0; }
  // Width over height; 0 when free.
  double aspect() const { return isFree() ? 0.0 : double(w) / double(h); }
  // The nominal size the logs name: the shorter side 1080 (1080 x 1080 when free).
  QSize nominalSize() const;
};

// The largest rectangle of `aspect` (width / height; 0: any, the whole of `bounds`) centred
// in `bounds`.
QRectF fitAspectRect(const QRectF& bounds, double aspect);

// A crop rectangle on screen turned into picture pixels: moved so that the picture's top-left
// corner is the origin and scaled by picture size / on-screen picture size. Nothing for an
// empty on-screen picture.
std::optional<QRectF> cropRectInImage(const QRectF& cropOnScreen, const QRectF& pictureOnScreen,
                                      QSize pictureSize);

// The rectangle actually cut: left, top, width and height truncated to whole pixels, the
// corner clamped into the picture and the size shortened to end inside it.
QRect clampCropRect(const QRectF& rectInImage, QSize pictureSize);

// Within 2 pixels on every one of left, top, width and height; false while `initial` is empty.
bool isInitialCropRect(const QRectF& initial, const QRectF& rect);

struct CropOutcome {
  // Empty when the crop failed; then `error` says why.
  QString error;
  bool ok() const { return error.isEmpty(); }
  // JPEG bytes; absent when only the encoding failed (the crop itself went through).
  std::optional<QByteArray> jpeg;
  QSize sourceSize;
  QSize cutSize;
};

// Decodes `bytes` on a worker, cuts `rectInImage` out of the full-resolution picture and
// encodes it as JPEG (quality 90) with its shorter side at most `sideLimit`.
Task<CropOutcome> cropPictureBytes(QByteArray bytes, QRectF rectInImage, int sideLimit = 1024);
