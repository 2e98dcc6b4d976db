#pragma once
// The shared picture operations: format by first bytes, decoding, scaling and JPEG encoding
// before an upload, cropping, storing a crop, writing bytes to a file.

#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <optional>

class QImageReader;

#include "app/core/task.h"
#include "app/media/picked_image.h"

enum class ImageType { unknown, png, jpg, gif, webp };
// "png", "jpg", ... ("unknown"): also the file extension used for the type.
QString imageTypeName(ImageType type);
// "ImageType.png", as log lines print a value.
QString imageTypeText(ImageType type);
ImageType detectImageType(const QByteArray& bytes);
// Sets `reader` to the format its picture's first bytes name, with guessing off: a reader
// left to guess asks every image plugin first, which loads them all with their libraries on
// the first picture of a run. Returns false (the reader unchanged) for a kind not told apart.
bool pinPictureFormat(QImageReader& reader);

inline constexpr int kJpegSideLimit = 1024;
// The encoded size: the shorter side at most `limit`, the other in proportion (integer
// division); pictures within the limit keep their size.
QSize jpegTargetSize(QSize size, int limit = kJpegSideLimit);
// The side limit of a picture that must keep both sides at least `minSide`: 1024, or the
// minimum when it is larger (else a minimum above 1024 would refuse every picture).
int jpegSideLimitFor(int minSide);

// Decodes picture bytes on a worker; nothing when they are not a picture.
Task<std::optional<QImage>> decodeUiImage(QByteArray bytes);
// Scales to jpegTargetSize and encodes as JPEG on a worker; nothing on failure (logged
// "压缩图片失败 ").
Task<std::optional<QByteArray>> imageToJpeg(QImage image, int quality = 90, int limit = kJpegSideLimit);
Task<std::optional<QByteArray>> compressImage(QImage image, int quality = 90, int limit = kJpegSideLimit);

// The part of `image` inside `rect` (clipped to the picture); a null picture when nothing is left.
QImage cropImage(const QImage& image, const QRect& rect);
// Compresses a crop or mask and stores it as "<ms>_crop.jpg" in the cache folder; the record
// carries the size of the picture passed in.
Task<std::optional<PickedImage>> saveCroppedImage(QImage image);

struct SaveFileOptions {
  QString name;               // default: now in milliseconds since the epoch
  QString path;               // default: the cache folder's file name + "." + extension
  QString extension = QStringLiteral("png");
};
// The file's size in megabytes with two decimals, for log lines.
QString fileSizeMb(const QString& path);
// Both sides at least `minSide` (0: every picture passes).
bool fitsMinSide(QSize size, int minSide);
// The text of global_image_limit_min for `minSide`.
QString minSideWarning(int minSide);

// Writes the bytes (replacing a file) and gives the path, or "" on failure (logged
// "saveFile error ").
QString saveFile(const QByteArray& bytes, const SaveFileOptions& options = {});
