#pragma once
// Picture sources for texts: a web address, one of the program's assets or a local file.
//
// imageProviderFor is the entry for texts from the back end and renew data. Its prefix
// table, case-sensitive and in this order:
//   "http://", then "https://"  -> network: through the media file cache, keyed by the
//                                  address without its query (one download for signed
//                                  variants of one picture)
//   "assets/"                   -> asset: the program's asset of that path
//   anything else               -> the local-file row, which this entry refuses: a text
//                                  from the back end never names a local file
// imageProviderForFile is the entry for files the program wrote or the user picked.
// Nothing is checked for existence here; a missing file fails when the picture loads.

#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/task.h"
#include "app/media/local_file.h"

class QImage;

// How a picture or a video fills its box.
enum class BoxFit { contain, cover, fill, fitWidth, fitHeight, none, scaleDown };

// Where `content` lands inside `box` for `fit`, placed by `alignment` (may overflow the box).
QRectF fittedRect(QSizeF content, const QRectF& box, BoxFit fit,
                  Qt::Alignment alignment = Qt::AlignCenter);

enum class ImageSourceKind { network, asset, file, refused };

class ImageProvider {
 public:
  ImageProvider() = default;

  ImageSourceKind kind() const { return kind_; }
  // The picture text as given (the file's path for the local-file entry).
  const QString& text() const { return text_; }
  // The file cache key of a network picture; "" for the other kinds.
  const QString& cacheKey() const { return cacheKey_; }
  // The asset's file or the local file; "" for the other kinds.
  const QString& path() const { return path_; }
  double scale() const { return 1; }
  std::optional<LocalFile> localFile() const;
  bool isNull() const { return kind_ == ImageSourceKind::refused && text_.isEmpty(); }

  // The file that holds the picture's bytes: downloaded for a network picture. Nothing when
  // refused, missing or not fetched.
  Task<std::optional<QString>> fetchFile() const;
  // The decoded picture (decoded on a worker); nothing when it cannot be had.
  Task<std::optional<QImage>> load() const;

  bool operator==(const ImageProvider&) const = default;

 private:
  friend ImageProvider imageProviderFor(const QString& text);
  friend ImageProvider imageProviderForFile(const LocalFile& file);
  ImageSourceKind kind_ = ImageSourceKind::refused;
  QString text_;
  QString cacheKey_;
  QString path_;
};

ImageProvider imageProviderFor(const QString& text);
ImageProvider imageProviderForFile(const LocalFile& file);

// The cached file of a network picture, keyed by the address without its query; concurrent
// fetches of one key share one download. Nothing when the download fails.
Task<std::optional<QString>> fetchCachedPicture(QString url);

// The size a picture of `size` decodes at within `maxSize` (a side of 0 leaves that side
// unbounded): its own size when it fits, else scaled down to fit, keeping its shape.
QSize boundedDecodeSize(QSize size, QSize maxSize);

// Decodes a picture file on a worker, within `maxSize` (boundedDecodeSize). At most kMaxPictureDecodes run at once, the others wait in order of
// asking; cancelling `cancel` while one waits drops it (it completes with nothing at once).
Task<std::optional<QImage>> decodePictureFile(QString path, QSize maxSize = {}, CancelToken cancel = {});

// decodePictureFile for the file `source` fetched (fetchFile). A network or an asset picture,
// whose file stays what it was under its name, is kept decoded: the most recently shown, up to
// kDecodedPictureBytes, so a list shown again (a page opened again, a theme switch that rebuilds
// it) decodes none of its files again; an entry whose file changed size or time is decoded
// afresh. A local file, which the user may change at any moment, is always decoded afresh.
Task<std::optional<QImage>> decodeSourcePicture(const ImageProvider& source, QString file, QSize maxSize = {},
                                                CancelToken cancel = {});
inline constexpr qint64 kDecodedPictureBytes = 64LL * 1024 * 1024;
// Drops every kept decode (the cache folder was emptied).
void forgetDecodedPictures();

// Decoding a picture takes its whole size in memory: a hostile list of thousands of covers,
// each decoded at once, runs a process out of memory. Three keep a screen of covers coming.
inline constexpr int kMaxPictureDecodes = 3;

// Decodes running and waiting now.
struct PictureDecodeCounts {
  int running = 0;
  int waiting = 0;
};
PictureDecodeCounts pictureDecodeCounts();
