#pragma once
// The file cache of downloaded media, keyed by address, inside the cache folder. An entry is
// stale 30 days after it was fetched; at most 200 entries are kept (the least recently used
// go first) and at most 10 downloads run at a time, the others wait their turn. The index
// lives beside the files ("libCachedImageData.json"), so clearing the folder clears it too.
// A download has the back end's receive time-out and deadline and fails when either passes.
// An answer that a redirect brought from another origin is cached only when it decodes as a
// picture; otherwise it is handed over once, uncached.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <deque>
#include <functional>
#include <optional>

#include "app/core/task.h"

class FileCacheManager {
 public:
  static constexpr qint64 kStalePeriodMs = 30LL * 24 * 60 * 60 * 1000;
  static constexpr int kMaxEntries = 200;
  static constexpr int kMaxConcurrentDownloads = 10;

  using Headers = QList<QPair<QByteArray, QByteArray>>;
  // Bytes received so far and the total, or 1 when the total is not known.
  using ProgressFn = std::function<void(qint64 received, qint64 total)>;

  struct Fetch {
    std::optional<QString> file;
    QString error;
  };

  static FileCacheManager& instance();

  // A download ends when nothing arrived for 20 s; one with `Limit::deadline` (pictures)
  // also 60 s after it started. A saved video may take longer, as long as it keeps coming.
  enum class Limit { deadline, receiveOnly };
  // `Store::once`: a download for one use (a saved video) is handed over as a file of its own,
  // never indexed, for the caller to delete; a fresh cached copy is still used as it is.
  enum class Store { cache, once };

  // The cached copy of `url` when it is fresh, else a download of it (only http and https).
  Task<Fetch> getFile(QString url, Headers headers = {}, ProgressFn onProgress = {},
                      Limit limit = Limit::deadline, Store store = Store::cache);
  // Drops stale entries, then the least recently used above the limit, with their files;
  // never the entry `keep`.
  void evict(const QString& keep = {});
  // Forgets every entry (the settings page removes the files).
  void forgetAll();

  int entryCount();
  std::optional<QString> cachedFile(const QString& url);
  int runningDownloads() const { return running_; }
  int waitingDownloads() const { return int(waiting_.size()); }

 private:
  struct Entry {
    QString file;  // a plain name inside the cache folder
    qint64 fetchedMs = 0;
    qint64 touchedMs = 0;
  };
  void ensureLoaded();
  void save();
  void removeEntryFile(const Entry& entry);
  Task<Fetch> download(QString url, Headers headers, ProgressFn onProgress, Limit limit, Store store);
  Task<bool> acquireSlot();
  void releaseSlot();

  QString dir_;
  QHash<QString, Entry> entries_;
  int running_ = 0;
  quint64 nextPart_ = 1;
  std::deque<Completer<bool>> waiting_;
};
