/*
 * Resolves a media text to a local file: assets map to their own path, web addresses go through
 * the shared file cache, and refused texts end with a log line. isOwnDownload() later compares the
 * file with the cache's index to tell whether the caller has to delete it.
 */
#include "app/media/download.h"

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/media/file_cache_manager.h"
#include "app/media/media_source.h"

Task<std::optional<LocalFile>> downloadFile(QString address, DownloadOptions options) {
  switch (mediaTextKind(address)) {
    case MediaTextKind::Asset:
      co_return LocalFile::own(*assetFilePath(address));
    case MediaTextKind::Refused:
      log("downloadFile refused ", refusedForLog(address));
      co_return std::nullopt;
    case MediaTextKind::Remote:
      break;
  }

  ClockTimer busyTimer;
  // One shot: a download done in 200 ms stops the timer first, and no indicator appears.
  if (options.showLoading) busyTimer.start(kDownloadBusyDelayMs, false, [] { hooks::showBusyIndicator(); });
  log("downloadFile listen memKey ", addressForLog(address));
  const FileCacheManager::Fetch fetch = co_await FileCacheManager::instance().getFile(
      address, options.headers, options.onProgress, FileCacheManager::Limit::receiveOnly,
      options.once ? FileCacheManager::Store::once : FileCacheManager::Store::cache);
  if (options.showLoading) {
    busyTimer.stop();
    hooks::dismissBusyIndicator();
  }
  if (!fetch.file) {
    log("downloadFile ", fetch.error);
    co_return std::nullopt;
  }
  log("downloadFile listen success ", *fetch.file);
  co_return LocalFile::own(*fetch.file);
}

bool isOwnDownload(const QString& address, const LocalFile& file) {
  if (mediaTextKind(address) != MediaTextKind::Remote) return false;
  // An address without an index entry gives nothing here, which also differs from the path, so the
  // file counts as the caller's.
  return FileCacheManager::instance().cachedFile(address) != file.path();
}
