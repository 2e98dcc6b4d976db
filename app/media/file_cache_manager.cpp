/*
 * Keeps downloaded web files in a folder, with a JSON index that maps each address to a file name,
 * a fetch time and a last-use time. getFile() answers from a fresh entry or else downloads: it
 * waits for one of a limited number of slots, writes to a uniquely named part file, then renames
 * that into place and indexes it. Old and surplus entries are evicted after each newly indexed
 * file. The members share dir_ and entries_, so ensureLoaded() has to run before either is used.
 */
#include "app/media/file_cache_manager.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QImageReader>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <algorithm>

#include "app/backend/network_transport.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/safe_file.h"
#include "app/core/worker.h"
#include "app/media/image_ops.h"
#include "app/media/media_cache.h"

namespace {

const QString kIndexName = QStringLiteral("libCachedImageData.json");

// Index names are joined to the cache folder for reading and deleting, so a name with a separator,
// or one that is "." or "..", would lead out of it.
bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(u'/') && !name.contains(u'\\');
}

// A name of our own making: the address's digest and, when the address shows a short
// alphanumeric extension, that extension.
QString fileNameFor(const QString& url) {
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
  // Only the path is looked at, so a query does not disturb the suffix: "/a/Photo.JPG" gives
  // ".jpg" after the digest. A suffix longer than five characters is left off. The digest covers
  // the whole address, query included.
  const QString suffix = QFileInfo(QUrl(url).path()).suffix();
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
  return plain.match(suffix).hasMatch() ? digest + u'.' + suffix.toLower() : digest;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  // Missing ports take the scheme's default, so an https address without a port equals the same
  // host with port 443.
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
             b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// QImageReader on the file itself: an answer that is no picture (a video, a page) is told
// apart by its first bytes, without being read whole.
Task<bool> decodesAsPicture(QString path) {
  auto check = [path] {
    QImageReader reader(path);
    if (!pinPictureFormat(reader)) reader.setDecideFormatFromContent(true);
    // The picture is really decoded, since canRead() can accept a file whose data then fails to
    // decode.
    return reader.canRead() && !reader.read().isNull();
  };
  const bool picture = co_await runOnWorker(check);
  co_return picture;
}

struct DownloadOutcome {
  QString error;  // empty when the file is complete
  QUrl landedAt;  // where the answer came from, after redirects
};

// One GET into a part file, with the back end's receive time-out and deadline: a server
// that holds a download would otherwise keep one of the host's few connections for ever,
// and every later picture from that host behind it. Deletes itself when the transfer is over.
class DownloadCall : public QObject {
 public:
  DownloadCall(QString url, FileCacheManager::Headers headers, QString partPath,
               FileCacheManager::ProgressFn onProgress, FileCacheManager::Limit limit,
               Completer<DownloadOutcome> done)
      : part_(partPath),
        onProgress_(std::move(onProgress)),
        done_(std::move(done)),
        timeouts_(limitsFor(limit), [this](TransferTimeouts::Expiry e) { expired(e); }) {
    // Opened before any request is made, so an unwritable folder costs no network traffic.
    // finish() then runs with reply_ still null.
    if (!part_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      finish(QStringLiteral("cannot write ") + partPath + QStringLiteral(": ") + part_.errorString());
      return;
    }
    QNetworkRequest request{QUrl(url)};
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = networkAccessManager().get(request);
    // As a child the reply is destroyed together with this object.
    reply_->setParent(this);
    timeouts_.watch(reply_);
    connect(reply_, &QNetworkReply::readyRead, this, [this] { writeAvailable(); });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
      // Without a length the transfer reports its received bytes as the total at the end.
      const bool known = reply_->header(QNetworkRequest::ContentLengthHeader).isValid();
      // An unknown length thus ends as 5000 of 1 rather than 5000 of 5000.
      if (onProgress_) onProgress_(received, known && total > 0 ? total : 1);
    });
    connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
  }

 private:
  static TransferTimeouts::Limits limitsFor(FileCacheManager::Limit limit) {
    TransferTimeouts::Limits limits;
    // receiveOnly sets the overall deadline to zero and leaves the other limits at their defaults.
    if (limit == FileCacheManager::Limit::receiveOnly) limits.deadlineMs = 0;
    return limits;
  }
  void expired(TransferTimeouts::Expiry e) {
    if (!reply_ || reply_->isFinished()) return;
    // Set before abort(), which emits finished at once: onFinished() reads this text to report the
    // time-out instead of a cancelled request.
    timedOut_ = timeouts_.describe(e);
    reply_->abort();  // onFinished() follows
  }
  void writeAvailable() {
    if (!reply_->isOpen()) return;  // aborted
    const QByteArray bytes = reply_->readAll();
    if (!bytes.isEmpty() && part_.write(bytes) != bytes.size()) {
      reply_->abort();
      writeFailed_ = true;
    }
  }
  void onFinished() {
    timeouts_.stop();
    // Takes up bytes that arrived after the last readyRead, before the file is closed in finish().
    writeAvailable();
    // The order of the checks picks the message. A time-out comes first because the abort also
    // leaves an error on the reply, and a 404 is reported by its status rather than by Qt's text.
    // A reply without any HTTP status reads as 0 and fails the last check.
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!timedOut_.isEmpty())
      finish(timedOut_);
    else if (writeFailed_)
      finish(QStringLiteral("cannot write ") + part_.fileName());
    else if (status >= 300)
      finish(QStringLiteral("HTTP status ") + QString::number(status));
    else if (reply_->error() != QNetworkReply::NoError)
      finish(addressesForLog(reply_->errorString()));  // Qt's texts may name the signed address
    else if (status < 200)
      finish(QStringLiteral("HTTP status ") + QString::number(status));
    else
      finish({});
  }
  void finish(const QString& error) {
    part_.close();
    // A failed transfer leaves no part behind; after a successful one the part belongs to whoever
    // awaits the outcome.
    if (!error.isEmpty()) part_.remove();
    done_.complete(DownloadOutcome{error, reply_ ? reply_->url() : QUrl()});
    // Deferred, because this runs inside the reply's own signal or inside the constructor.
    deleteLater();
  }

  QFile part_;
  QNetworkReply* reply_ = nullptr;
  FileCacheManager::ProgressFn onProgress_;
  Completer<DownloadOutcome> done_;
  TransferTimeouts timeouts_;
  QString timedOut_;
  bool writeFailed_ = false;
};

}  // namespace

FileCacheManager& FileCacheManager::instance() {
  static FileCacheManager manager;
  return manager;
}

void FileCacheManager::ensureLoaded() {
  const QString dir = imageCacheDir();
  // The index is read once per folder; a changed folder drops the entries in memory and loads that
  // folder's own index.
  if (dir == dir_) return;
  dir_ = dir;
  entries_.clear();
  QFile file(QDir(dir_).filePath(kIndexName));
  if (!file.open(QIODevice::ReadOnly)) return;
  // Unreadable JSON gives an empty object, so the cache starts empty instead of failing.
  const QJsonObject index = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = index.begin(); it != index.end(); ++it) {
    const QJsonObject o = it.value().toObject();
    Entry e{o.value(QLatin1String("file")).toString(),
            qint64(o.value(QLatin1String("fetched")).toDouble()),
            qint64(o.value(QLatin1String("touched")).toDouble())};
    if (isPlainName(e.file)) entries_.insert(it.key(), e);
  }
}

// Writes the whole index anew. Times go in as doubles, which hold whole milliseconds exactly up to
// 2^53.
void FileCacheManager::save() {
  QJsonObject index;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    index.insert(it.key(), QJsonObject{{QStringLiteral("file"), it->file},
                                       {QStringLiteral("fetched"), double(it->fetchedMs)},
                                       {QStringLiteral("touched"), double(it->touchedMs)}});
  // A failed write (a full disk) keeps the old index.
  const QString error = replaceFile(QDir(dir_).filePath(kIndexName), QJsonDocument(index).toJson(QJsonDocument::Compact));
  if (!error.isEmpty()) log("FileCacheManager index ", error);
}

void FileCacheManager::removeEntryFile(const Entry& entry) {
  if (isPlainName(entry.file)) QFile::remove(QDir(dir_).filePath(entry.file));
}

int FileCacheManager::entryCount() {
  ensureLoaded();
  return int(entries_.size());
}

// Looks at the index alone: neither the entry's age nor the file's presence is checked, and the
// last-use time stays as it is.
std::optional<QString> FileCacheManager::cachedFile(const QString& url) {
  ensureLoaded();
  auto it = entries_.find(url);
  if (it == entries_.end()) return std::nullopt;
  return QDir(dir_).filePath(it->file);
}

// Drops the entries and the index file; the cached files themselves are not touched here.
void FileCacheManager::forgetAll() {
  ensureLoaded();
  entries_.clear();
  QFile::remove(QDir(dir_).filePath(kIndexName));
}

// Works in two passes: first entries past the stale period go, whatever their use, then the least
// recently used ones until the count fits. `keep` is exempt from the second pass only.
void FileCacheManager::evict(const QString& keep) {
  ensureLoaded();
  const qint64 now = appClock().wallMs();
  bool changed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->fetchedMs >= kStalePeriodMs) {
      removeEntryFile(*it);
      it = entries_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (entries_.size() > kMaxEntries) {
    QList<QPair<qint64, QString>> byUse;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it.key() != keep) byUse.append({it->touchedMs, it.key()});
    // Pairs sort by last use first and by address on a tie. With two entries too many, the two
    // oldest uses are removed.
    std::sort(byUse.begin(), byUse.end());
    const qsizetype over = entries_.size() - kMaxEntries;
    for (qsizetype i = 0; i < over && i < byUse.size(); ++i) {
      removeEntryFile(entries_.value(byUse[i].second));
      entries_.remove(byUse[i].second);
    }
    changed = true;
  }
  if (changed) save();
}

// Takes a free slot or queues for one, first come first served. Each return must be matched by one
// releaseSlot(), or a slot is lost for the rest of the run.
Task<bool> FileCacheManager::acquireSlot() {
  if (running_ < kMaxConcurrentDownloads) {
    ++running_;
    co_return true;
  }
  Completer<bool> turn;
  waiting_.push_back(turn);
  const bool got = co_await turn.task();
  co_return got;
}

void FileCacheManager::releaseSlot() {
  if (!waiting_.empty()) {
    Completer<bool> next = waiting_.front();
    // Removed before it is completed, so that a waiter resumed from within complete() no longer
    // finds itself in the queue. As running_ stays at the limit during the handover, a newcomer
    // cannot overtake those waiting.
    waiting_.pop_front();
    next.complete(true);  // the slot passes on; running_ stays
    return;
  }
  --running_;
}

Task<FileCacheManager::Fetch> FileCacheManager::getFile(QString url, Headers headers,
                                                         ProgressFn onProgress, Limit limit, Store store) {
  ensureLoaded();
  if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
    co_return Fetch{std::nullopt, QStringLiteral("not a web address")};
  const qint64 now = appClock().wallMs();
  if (auto it = entries_.find(url); it != entries_.end()) {
    const QString path = QDir(dir_).filePath(it->file);
    const QFileInfo info(path);
    // An entry whose file is missing, or has become a symbolic link, is treated as a miss and
    // fetched again. A hit calls no progress function.
    if (now - it->fetchedMs < kStalePeriodMs && info.isFile() && !info.isSymLink()) {
      // Refreshes the last use only; the fetch time stays, so frequent use does not keep a file
      // past its stale period.
      it->touchedMs = now;
      save();
      co_return Fetch{path, {}};
    }
  }
  Fetch fetch = co_await download(url, std::move(headers), std::move(onProgress), limit, store);
  co_return fetch;
}

Task<FileCacheManager::Fetch> FileCacheManager::download(QString url, Headers headers,
                                                          ProgressFn onProgress, Limit limit, Store store) {
  co_await acquireSlot();
  // Copied because dir_ can change while this coroutine waits, and the part and its final name
  // must share one folder.
  const QString dir = dir_;
  const QString name = fileNameFor(url);
  // The running number keeps two simultaneous downloads of one address apart, for example
  // digest.jpg.3.part and digest.jpg.4.part.
  const QString part = QDir(dir).filePath(name + u'.' + QString::number(nextPart_++) + QStringLiteral(".part"));
  Completer<DownloadOutcome> done;
  new DownloadCall(url, std::move(headers), part, std::move(onProgress), limit, done);
  const DownloadOutcome outcome = co_await done.task();
  // Released as soon as the transfer ends, on failure too, so that decoding and renaming hold up
  // no waiting download.
  releaseSlot();
  if (!outcome.error.isEmpty()) co_return Fetch{std::nullopt, outcome.error};
  // Its one caller deletes it; nobody else ever hears of the part's name.
  if (store == Store::once) co_return Fetch{part, {}};
  // An answer from the address's own origin is cached whatever it holds; one redirected elsewhere,
  // as with a content server, only when it decodes as a picture.
  if (!sameOrigin(QUrl(url), outcome.landedAt)) {
    const bool picture = co_await decodesAsPicture(part);
    if (!picture) {
      // Whatever another origin answered (a network's sign-in page, say) is handed over
      // this once and never cached under this address.
      log("FileCacheManager not cached ", addressForLog(url), " answered by ",
          addressForLog(outcome.landedAt.toString()));
      co_return Fetch{part, {}};
    }
  }

  const QString path = QDir(dir).filePath(name);
  // QFile::rename() does not overwrite, so an earlier copy under the same name has to go first.
  QFile::remove(path);
  if (!QFile::rename(part, path)) {
    QFile::remove(part);
    co_return Fetch{std::nullopt, QStringLiteral("cannot store ") + path};
  }
  ensureLoaded();
  // Entries hold bare names that are resolved against dir_, so indexing this one would point into
  // the wrong folder.
  if (dir_ != dir) co_return Fetch{path, {}};  // the folder moved meanwhile (tests)
  const qint64 now = appClock().wallMs();
  entries_.insert(url, Entry{name, now, now});
  // Never the file just fetched: after the clock went back, it would look the least recently used.
  evict(url);
  // evict() writes the index only when it removed something, but the new entry has to be stored
  // either way.
  save();
  co_return Fetch{path, {}};
}
