/*
 * Turns picture bytes into images and images into JPEG files. Decoding, scaling and encoding run
 * on a worker, while the calling coroutine does the checks and logging. saveCroppedImage shows the
 * whole output path: compressImage normalises the pixels, imageToJpeg scales and encodes them, and
 * saveFile names and writes the result. Failures come back as an empty optional, a null image or
 * an empty path, so callers test the result at each step.
 */
#include "app/media/image_ops.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <algorithm>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/safe_file.h"
#include "app/core/translations.h"
#include "app/core/worker.h"
#include "app/media/media_cache.h"

QString imageTypeName(ImageType type) {
  switch (type) {
    case ImageType::png: return QStringLiteral("png");
    case ImageType::jpg: return QStringLiteral("jpg");
    case ImageType::gif: return QStringLiteral("gif");
    case ImageType::webp: return QStringLiteral("webp");
    case ImageType::unknown: break;
  }
  return QStringLiteral("unknown");
}

QString imageTypeText(ImageType type) { return QStringLiteral("ImageType.") + imageTypeName(type); }

ImageType detectImageType(const QByteArray& bytes) {
  if (bytes.size() < 4) return ImageType::unknown;
  // char may be signed, so a byte such as 0x89 would compare as negative without the cast.
  auto at = [&](int i) { return quint8(bytes[i]); };
  if (at(0) == 0x89 && at(1) == 0x50 && at(2) == 0x4E && at(3) == 0x47) return ImageType::png;
  if (at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return ImageType::jpg;
  // RIFF is a container for other kinds too, such as WAV, so the name at offset 8 decides; that
  // takes 12 bytes.
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return ImageType::webp;
  if (bytes.startsWith("GIF8")) return ImageType::gif;
  return ImageType::unknown;
}

bool pinPictureFormat(QImageReader& reader) {
  QIODevice* device = reader.device();
  if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly))) return false;
  const char* format = nullptr;
  // peek leaves the read position at the start for the decoder, and 16 bytes cover the longest
  // signature checked. For an unknown kind the reader keeps guessing, so the callers that ignore
  // the result can still decode other formats Qt supports.
  switch (detectImageType(device->peek(16))) {
    case ImageType::png: format = "png"; break;
    case ImageType::jpg: format = "jpeg"; break;
    case ImageType::gif: format = "gif"; break;
    case ImageType::webp: format = "webp"; break;
    case ImageType::unknown: return false;
  }
  reader.setFormat(format);
  reader.setAutoDetectImageFormat(false);
  return true;
}

QSize jpegTargetSize(QSize size, int limit) {
  const int w = size.width(), h = size.height();
  if (w <= 0 || h <= 0) return {};
  if (h < w) {
    const int nh = std::min(h, limit);
    // The product is formed in 64 bits and divided last, which keeps precision: 4000 x 3000 with
    // limit 1024 gives 1365 x 1024, while 800 x 600 stays as it is.
    return {int(qint64(w) * nh / h), nh};
  }
  const int nw = std::min(w, limit);
  return {nw, int(qint64(h) * nw / w)};
}

Task<std::optional<QImage>> decodeUiImage(QByteArray bytes) {
  auto decode = [bytes]() -> std::optional<QImage> {
    QBuffer buffer;
    buffer.setData(bytes);
    // The buffer is not opened here; pinPictureFormat opens it before it peeks. Orientation stored
    // in the picture is not applied, unlike in decodePictureFile.
    QImageReader reader(&buffer);
    pinPictureFormat(reader);
    QImage decoded = reader.read();
    if (decoded.isNull()) return std::nullopt;
    return decoded;
  };
  std::optional<QImage> image = co_await runOnWorker(decode);
  co_return image;
}

Task<std::optional<QByteArray>> imageToJpeg(QImage image, int quality, int limit) {
  const QSize target = jpegTargetSize(image.size(), limit);
  log("imageToJpeg limit: ", limit, ", w: ", target.width(), ", h: ", target.height());
  if (target.isEmpty()) {
    log("压缩图片失败 ", "empty picture");
    co_return std::nullopt;
  }
  // The worker gets its own copy of the pixels.
  auto encode = [image, target, quality]() -> std::optional<QByteArray> {
    // The target is already in proportion, up to rounding, so ignoring the aspect ratio yields
    // exactly the size that was logged.
    const QImage scaled = image.size() == target
                              ? image
                              : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so transparency is dropped here.
    if (!scaled.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", quality))
      return std::nullopt;
    return out;
  };
  std::optional<QByteArray> jpeg = co_await runOnWorker(encode);
  if (!jpeg) log("压缩图片失败 ", "JPEG encoding failed");
  co_return jpeg;
}

int jpegSideLimitFor(int minSide) { return std::max(kJpegSideLimit, minSide); }

Task<std::optional<QByteArray>> compressImage(QImage image, int quality, int limit) {
  if (image.isNull()) {
    log("压缩图片失败 ", "获取 byteData 失败");
    co_return std::nullopt;
  }
  // This conversion runs in the calling coroutine; only the scaling and encoding inside
  // imageToJpeg go to the worker.
  std::optional<QByteArray> jpeg = co_await imageToJpeg(image.convertToFormat(QImage::Format_RGBA8888), quality, limit);
  co_return jpeg;
}

QImage cropImage(const QImage& image, const QRect& rect) {
  // QImage::copy fills any area outside the picture with blank pixels, so the rectangle is clipped
  // first. Unlike in clampCropRect, an overhang shortens the result: x -10 with width 50 leaves
  // width 40.
  const QRect area = rect.intersected(image.rect());
  if (area.isEmpty()) return {};
  return image.copy(area);
}

Task<std::optional<PickedImage>> saveCroppedImage(QImage image) {
  // Taken before compression, so the record of a 3000 x 2000 crop says that although the stored
  // JPEG is 1536 x 1024.
  const QSize size = image.size();
  const std::optional<QByteArray> jpeg = co_await compressImage(image, 90);
  if (!jpeg) co_return std::nullopt;
  const QString path = saveFile(*jpeg, {QString::number(appClock().wallMs()) + QStringLiteral("_crop"),
                                        QString(), QStringLiteral("jpg")});
  if (path.isEmpty()) co_return std::nullopt;
  PickedImage picked;
  picked.path = path;
  picked.image_width = size.width();
  picked.image_height = size.height();
  co_return picked;
}

QString fileSizeMb(const QString& path) {
  return QString::number(double(QFileInfo(path).size()) / 1048576.0, 'f', 2);
}

bool fitsMinSide(QSize size, int minSide) { return size.width() >= minSide && size.height() >= minSide; }

QString minSideWarning(int minSide) {
  return tr_("global_image_limit_min").replace(QStringLiteral("####"), QString::number(minSide));
}

QString saveFile(const QByteArray& bytes, const SaveFileOptions& options) {
  // Refusing empty bytes before any write also keeps an existing file at the path from being
  // replaced by an empty one.
  if (bytes.isEmpty()) {
    log("saveFile error ", "分享失败，图片不存在！");
    return {};
  }
  const QString name = options.name.isEmpty() ? QString::number(appClock().wallMs()) : options.name;
  // An explicit path wins outright, and the name and extension are then ignored.
  const QString path =
      options.path.isEmpty() ? generateCacheFileNameByName(name + u'.' + options.extension) : options.path;
  log("saveFile path: ", path);
  // Written aside and moved into place, so a failed write leaves no half file behind.
  if (const QString error = replaceFile(path, bytes); !error.isEmpty()) {
    log("saveFile error ", error);
    return {};
  }
  return path;
}
