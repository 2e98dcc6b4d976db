#pragma once
// Downloads of media addresses through the file cache.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/media/local_file.h"

struct DownloadOptions {
  // Bytes received so far and the total, or 1 when the total is not known.
  std::function<void(qint64 received, qint64 total)> onProgress;
  // Shows the busy indicator when the download takes longer than 500 ms.
  bool showLoading = false;
  QList<QPair<QByteArray, QByteArray>> headers;
  // For one use (a saved video): a fresh cached copy, else a file of its own outside the
  // cache's index, which the caller deletes (see isOwnDownload).
  bool once = false;
};

inline constexpr int kDownloadBusyDelayMs = 500;

// The one entry for media texts from the back end and renew data: an http(s) address is
// fetched through the file cache (the address is the key) and an "assets/" path is the asset's
// file. Any other text, a local path included, is refused: nothing is read. Nothing on failure
// (logged "downloadFile ").
Task<std::optional<LocalFile>> downloadFile(QString address, DownloadOptions options = {});

// Whether `file`, which downloadFile gave for `address`, belongs to that caller alone (a
// download with `once`, or an answer handed over uncached) rather than to the cache or the
// assets, so that the caller deletes it once done.
bool isOwnDownload(const QString& address, const LocalFile& file);
