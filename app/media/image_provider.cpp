/*
 * Resolves a picture's source to a local file, then decodes that file within a limit on parallel
 * decodes. Network pictures pass through fetchCachedPicture, which shares one download among
 * callers whose addresses differ only in the query; assets and local files already have a path.
 * decodeSourcePicture looks in a memory cache for network and asset pictures before it queues a
 * decode. The queue, the key index and the decoded pictures are process-wide objects without
 * locks, so their methods, including the queue's cancel callbacks, must all run on one thread.
 */
#include "app/media/image_provider.h"

#include <QtCore/QCache>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <algorithm>
#include <deque>
#include <vector>

#include "app/core/log.h"
#include "app/core/safe_file.h"
#include "app/core/url_cache_key.h"
#include "app/core/worker.h"
#include "app/media/file_cache_manager.h"
#include "app/media/image_ops.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"

QRectF fittedRect(QSizeF content, const QRectF& box, BoxFit fit, Qt::Alignment alignment) {
  // Also protects the divisions in fitWidth and fitHeight from a zero content side.
  if (content.isEmpty() || box.isEmpty()) return box;
  QSizeF size = content;
  switch (fit) {
    case BoxFit::contain:
      size = content.scaled(box.size(), Qt::KeepAspectRatio);
      break;
    case BoxFit::cover:
      // The result may reach outside the box, so whoever draws it must clip: 200 x 100 content in
      // a 100 x 100 box stays 200 x 100 at x -50 when centred, where contain gives 100 x 50 at y
      // 25.
      size = content.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
      break;
    case BoxFit::fill:
      size = box.size();
      break;
    case BoxFit::fitWidth:
      size = QSizeF(box.width(), box.width() * content.height() / content.width());
      break;
    case BoxFit::fitHeight:
      size = QSizeF(box.height() * content.width() / content.height(), box.height());
      break;
    case BoxFit::none:
      break;
    case BoxFit::scaleDown:
      if (content.width() > box.width() || content.height() > box.height())
        size = content.scaled(box.size(), Qt::KeepAspectRatio);
      break;
  }
  double x = box.left() + (box.width() - size.width()) / 2;
  double y = box.top() + (box.height() - size.height()) / 2;
  // The centred position stands unless a flag replaces it. If opposite flags are both set, right
  // and bottom win because they are tested last.
  if (alignment & Qt::AlignLeft) x = box.left();
  if (alignment & Qt::AlignRight) x = box.right() - size.width();
  if (alignment & Qt::AlignTop) y = box.top();
  if (alignment & Qt::AlignBottom) y = box.bottom() - size.height();
  return QRectF(QPointF(x, y), size);
}

ImageProvider imageProviderFor(const QString& text) {
  ImageProvider p;
  p.text_ = text;
  // The match is case-sensitive and a plain disk path is not accepted: a text that is neither
  // http, https nor assets/ ends up refused. Local files come in through imageProviderForFile,
  // which takes a LocalFile instead of a text.
  if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))) {
    p.kind_ = ImageSourceKind::network;
    p.cacheKey_ = urlWithoutQuery(text);
  } else if (text.startsWith(QLatin1String("assets/"))) {
    const std::optional<QString> file = assetFilePath(text);
    p.kind_ = file ? ImageSourceKind::asset : ImageSourceKind::refused;
    p.path_ = file.value_or(QString());
  } else {
    p.kind_ = ImageSourceKind::refused;
  }
  return p;
}

ImageProvider imageProviderForFile(const LocalFile& file) {
  ImageProvider p;
  p.text_ = file.path();
  p.path_ = file.path();
  p.kind_ = file.path().isEmpty() ? ImageSourceKind::refused : ImageSourceKind::file;
  return p;
}

std::optional<LocalFile> ImageProvider::localFile() const {
  if (kind_ != ImageSourceKind::file) return std::nullopt;
  return LocalFile::own(path_);
}

Task<std::optional<QString>> ImageProvider::fetchFile() const {
  switch (kind_) {
    case ImageSourceKind::network: {
      std::optional<QString> file = co_await fetchCachedPicture(text_);
      co_return file;
    }
    case ImageSourceKind::asset:
    case ImageSourceKind::file:
      co_return path_;
    case ImageSourceKind::refused:
      break;
  }
  if (!text_.isEmpty()) log("imageProviderFor refused ", refusedForLog(text_));
  co_return std::nullopt;
}

Task<std::optional<QImage>> ImageProvider::load() const {
  const std::optional<QString> file = co_await fetchFile();
  if (!file) co_return std::nullopt;
  // The provider is used again after the file has arrived, so it must outlive the task.
  std::optional<QImage> image = co_await decodeSourcePicture(*this, *file);
  co_return image;
}

namespace {

// Decodes waiting for one of the kMaxPictureDecodes places, oldest first.
class DecodeQueue {
 public:
  // Completes with true once this decode may run, with false when `cancel` fires first.
  Task<bool> turn(const CancelToken& cancel) {
    if (cancel.isCancelled()) return Task<bool>::ready(false);
    // A newcomer runs at once only when nobody is waiting, so it can't overtake the queue.
    if (running_ < kMaxPictureDecodes && waiting_.empty()) {
      ++running_;
      return Task<bool>::ready(true);
    }
    Waiting w{nextId_++, Completer<bool>(), cancel, 0};
    const quint64 id = w.id;
    // The callback holds the id rather than a pointer, because the entry moves into the deque
    // below and may be gone when the callback fires.
    w.cancelId = cancel.onCancel([this, id] { drop(id); });
    // The task has to be taken before w is moved into the deque.
    Task<bool> task = w.start.task();
    waiting_.push_back(std::move(w));
    return task;
  }
  // A running decode has ended: the oldest waiting one takes its place.
  void finished() {
    --running_;
    if (waiting_.empty()) return;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    next.cancel.removeOnCancel(next.cancelId);
    // The place is counted as taken before the waiter is told, so anything its resumption calls
    // sees the right number and can't slip in as well.
    ++running_;
    next.start.complete(true);
  }
  PictureDecodeCounts counts() const { return {running_, int(waiting_.size())}; }

 private:
  struct Waiting {
    quint64 id;
    Completer<bool> start;
    CancelToken cancel;
    quint64 cancelId;
  };
  void drop(quint64 id) {
    const auto it = std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& w) { return w.id == id; });
    if (it == waiting_.end()) return;
    // Copied out because erasing destroys the entry. running_ stays as it is, since a waiting
    // decode holds no place.
    Completer<bool> start = it->start;
    waiting_.erase(it);
    start.complete(false);
  }

  int running_ = 0;
  quint64 nextId_ = 1;
  std::deque<Waiting> waiting_;
};

DecodeQueue& decodeQueue() {
  static DecodeQueue queue;
  return queue;
}

}  // namespace

PictureDecodeCounts pictureDecodeCounts() { return decodeQueue().counts(); }

QSize boundedDecodeSize(QSize size, QSize maxSize) {
  if (size.isEmpty()) return size;
  const double w = size.width(), h = size.height();
  // Starts at 1 and only shrinks, so a picture is never enlarged, and a bound of 0 or less means
  // no limit on that side. 4000 x 3000 with a bound of 1000 x 0 gives 1000 x 750. A side that
  // would round to 0 becomes 1.
  double scale = 1;
  if (maxSize.width() > 0) scale = std::min(scale, maxSize.width() / w);
  if (maxSize.height() > 0) scale = std::min(scale, maxSize.height() / h);
  if (scale >= 1) return size;
  return QSize(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))));
}

Task<std::optional<QImage>> decodePictureFile(QString path, QSize maxSize, CancelToken cancel) {
  // Cancelling works only while the decode waits for its turn; once it has started, it runs to the
  // end.
  const bool mayRun = co_await decodeQueue().turn(cancel);
  if (!mayRun) co_return std::nullopt;
  // Named first: GCC 12 destroys a closure temporary of an awaited call twice.
  auto decode = [path, maxSize]() -> std::optional<QImage> {
    QImageReader reader(path);
    pinPictureFormat(reader);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const QSize scaled = boundedDecodeSize(size, maxSize);
    // Set before read() so that the decoder can produce the smaller picture itself. When the
    // format can't tell its size in advance, the picture is read at full size.
    if (size.isValid() && scaled != size) reader.setScaledSize(scaled);
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    return img;
  };
  std::optional<QImage> image = co_await runOnWorker(decode);
  // Each turn that gave true needs exactly one finished(), also when the picture could not be
  // decoded; otherwise the place stays taken and waiting decodes stall.
  decodeQueue().finished();
  co_return image;
}

// The file cache keeps an entry under the address it fetched. Pictures are keyed by the
// address without its query, so this remembers, per key, the address its entry was stored
// under ("net_picture_keys.json" beside the cache's own index).
namespace {

const QString kKeyIndex = QStringLiteral("net_picture_keys.json");

class PictureKeys {
 public:
  QString storedAddress(const QString& key) {
    load();
    return map_.value(key).toString();
  }
  void remember(const QString& key, const QString& address) {
    load();
    map_.insert(key, address);
    // The whole map is written each time. A failed write is only logged, and the entry still
    // serves this run from memory.
    const QString error =
        replaceFile(QDir(dir_).filePath(kKeyIndex), QJsonDocument(map_).toJson(QJsonDocument::Compact));
    if (!error.isEmpty()) log("NetImageView keys ", error);
  }
  // nullptr means no download is running for the key, while an empty list means one is running
  // that nobody else has joined. The pointer must be used at once, as a change to running_ may
  // invalidate it.
  std::vector<Completer<std::optional<QString>>>* running(const QString& key) {
    auto it = running_.find(key);
    return it == running_.end() ? nullptr : &it.value();
  }
  std::vector<Completer<std::optional<QString>>>& start(const QString& key) { return running_[key]; }
  std::vector<Completer<std::optional<QString>>> finish(const QString& key) { return running_.take(key); }

 private:
  void load() {
    const QString dir = imageCacheDir();
    // The map is read again only when the cache folder changes. A missing or unreadable index just
    // gives an empty map, and pictures are then fetched anew.
    if (dir == dir_) return;
    dir_ = dir;
    QFile f(QDir(dir_).filePath(kKeyIndex));
    map_ = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
  }
  QString dir_;
  QJsonObject map_;
  QHash<QString, std::vector<Completer<std::optional<QString>>>> running_;
};

PictureKeys& pictureKeys() {
  static PictureKeys keys;
  return keys;
}

}  // namespace

Task<std::optional<QString>> fetchCachedPicture(QString url) {
  if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
    co_return std::nullopt;
  const QString key = urlWithoutQuery(url);
  PictureKeys& keys = pictureKeys();
  // The cache must be asked with the address it stored, not the current one: after a.png?s=1 was
  // fetched, a request for a.png?s=2 finds that file through the shared key.
  const QString stored = keys.storedAddress(key);
  if (!stored.isEmpty()) {
    if (auto file = FileCacheManager::instance().cachedFile(stored); file && QFileInfo(*file).isFile())
      co_return file;
  }
  // Joins the running download instead of starting a second one. The joiner gets the result of the
  // first caller's address, whatever its own query was.
  if (auto* waiting = keys.running(key)) {
    Completer<std::optional<QString>> mine;
    waiting->push_back(mine);
    std::optional<QString> file = co_await mine.task();
    co_return file;
  }
  // Must come before the co_await, so that callers arriving during the download find the key and
  // join.
  keys.start(key);
  const FileCacheManager::Fetch fetch = co_await FileCacheManager::instance().getFile(url);
  if (fetch.file)
    keys.remember(key, url);
  else
    log("NetImageView download error ", key);
  // finish() removes the key before anyone is told, so a waiter that asks again after a failure
  // starts a new download instead of joining a finished one.
  for (auto& c : keys.finish(key)) c.complete(fetch.file);
  co_return fetch.file;
}

namespace {

// The file is as it was: the same size and modification time.
bool sameFile(const QFileInfo& a, const QFileInfo& b) {
  return a.size() == b.size() && a.lastModified() == b.lastModified();
}

class DecodedPictures {
 public:
  DecodedPictures() : kept_(int(kDecodedPictureBytes / 1024)) {}
  std::optional<QImage> find(const QString& key, const QFileInfo& file) {
    const Entry* entry = kept_.object(key);
    if (!entry) return std::nullopt;
    // A file replaced under the same name shows by its size or modification time, and its old
    // picture is dropped.
    if (!sameFile(entry->file, file)) {
      kept_.remove(key);
      return std::nullopt;
    }
    return entry->image;
  }
  void keep(const QString& key, const QFileInfo& file, const QImage& image) {
    // Rounded up to at least 1, so that tiny pictures also count towards the limit. A 1000 x 1000
    // picture at 4 bytes a pixel costs 3906.
    const qint64 kib = std::max<qint64>(1, image.sizeInBytes() / 1024);
    // One picture never pushes out a screen of others.
    if (kib > kept_.maxCost() / 4) return;
    // The cache takes ownership of the entry and deletes it when it is replaced, pushed out or
    // cleared. find() therefore returns the image by value, which shares the pixels and outlives
    // the entry.
    kept_.insert(key, new Entry{file, image}, kib);
  }
  void clear() { kept_.clear(); }

 private:
  struct Entry {
    QFileInfo file;  // as decoded
    QImage image;
  };
  QCache<QString, Entry> kept_;  // costs in KiB
};

DecodedPictures& decodedPictures() {
  static DecodedPictures pictures;
  return pictures;
}

}  // namespace

void forgetDecodedPictures() { decodedPictures().clear(); }

Task<std::optional<QImage>> decodeSourcePicture(const ImageProvider& source, QString file, QSize maxSize,
                                                CancelToken cancel) {
  // Files handed in by path are decoded afresh each time and take no room in the memory cache.
  const bool keep = source.kind() == ImageSourceKind::network || source.kind() == ImageSourceKind::asset;
  if (!keep) {
    std::optional<QImage> image = co_await decodePictureFile(std::move(file), maxSize, std::move(cancel));
    co_return image;
  }
  // The bounds are part of the key, so a thumbnail is not handed out where a larger decode was
  // asked for; the same file with bounds 200 x 0 and 0 x 0 makes two entries.
  const QString key = file + QLatin1Char('\n') + QString::number(maxSize.width()) + QLatin1Char('x') +
                      QString::number(maxSize.height());
  const QFileInfo before(file);
  if (std::optional<QImage> kept = decodedPictures().find(key, before)) co_return kept;
  std::optional<QImage> image = co_await decodePictureFile(file, maxSize, std::move(cancel));
  // Kept only when the file is still the one decoded.
  const QFileInfo after(file);
  if (image && sameFile(before, after)) decodedPictures().keep(key, after, *image);
  co_return image;
}
