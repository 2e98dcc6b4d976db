/*
 * Names the two working folders under the app's temporary folder, measures and empties the picture
 * cache, and deletes single files. The folder functions create a missing folder on each request,
 * so a path built from them has a parent to be written into. Measuring and clearing settle the
 * folder path first and then hand the disk walk to a worker. All the walks treat a link as an
 * entry of its own, so nothing outside the folder is counted or removed.
 */
#include "app/media/media_cache.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <filesystem>
#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <system_error>

#include "app/core/log.h"
#include "app/core/worker.h"
#include "app/media/file_cache_manager.h"
#include "app/media/image_provider.h"
#include "app/media/temp_folder.h"

namespace fs = std::filesystem;

namespace {

fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

}  // namespace

QString imageCacheDir() {
  const QString dir = QDir(appTempDir()).filePath(QLatin1String(kImageCacheFolder));
  if (!QFileInfo::exists(dir)) QDir().mkpath(dir);
  // Asked for every picture: the folder is logged once, and again only when it moves.
  static QString logged;
  if (dir != logged) {
    log("cacheDir ", dir);
    logged = dir;
  }
  return dir;
}

QString generateCacheFileNameByName(const QString& name) {
  const QString path = QDir(imageCacheDir()).filePath(name);
  log("generateCacheFileNameByName ", path);
  return path;
}

QString localMediaDir() {
  const QString dir = QDir(appTempDir()).filePath(QLatin1String(kLocalMediaFolder));
  if (!QFileInfo::exists(dir)) {
    QDir().mkpath(dir);
    // Narrowed to the owner right after creation; a folder that already exists keeps the
    // permissions it has.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return dir;
}

QString generateLocalFileNameByName(const QString& name) {
  const QString dir = localMediaDir();
  // Only a bare file name: a name with folders never leads outside the folder.
  const QString path = QDir(dir).filePath(QFileInfo(name).fileName());
  log("generateLocalFileNameByName ", path);
  return path;
}

#ifndef Q_OS_WIN
namespace {

// Sizes of the entries of one open folder, the way du walks: relative to the folder's
// descriptor and without following links (a link is never entered and counts 0).
double bytesUnder(int dirFd) {
  // fdopendir takes over the descriptor, and closedir below closes it with the stream. Only when
  // fdopendir fails is it still ours to close.
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return 0;
  }
  double bytes = 0;
  while (const dirent* e = readdir(dir)) {
    // Entering "." would recurse without end and ".." would climb out of the folder. Hidden names
    // such as ".a" or "..a" still count.
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    // A shortcut only: some file systems report no type here, and then the fstatat below, which
    // does not follow links, sees a link as neither file nor folder, so it adds 0 all the same.
    if (e->d_type == DT_LNK) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      bytes += double(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes this fail if the folder was replaced by a link since fstatat. The call
      // below owns `sub` and closes it; one descriptor stays open per level of depth.
      const int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) bytes += bytesUnder(sub);
    }
  }
  closedir(dir);
  return bytes;
}

}  // namespace

double folderBytes(const QString& dir) {
  const QByteArray path = QFile::encodeName(dir);
  struct stat st;
  // lstat looks at `dir` itself: a link gives 0, a plain file gives its own size.
  if (lstat(path.constData(), &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) return double(st.st_size);
  if (!S_ISDIR(st.st_mode)) return 0;
  const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? 0 : bytesUnder(fd);
}
#else
double folderBytes(const QString& dir) {
  std::error_code ec;
  const fs::path root = fsPath(dir);
  const fs::file_status rootStatus = fs::symlink_status(root, ec);
  if (ec) return 0;
  if (fs::is_regular_file(rootStatus)) {
    const auto size = fs::file_size(root, ec);
    return ec ? 0 : double(size);
  }
  if (!fs::is_directory(rootStatus)) return 0;
  double bytes = 0;
  // Directory links are not entered (no follow_directory_symlink), file links are skipped.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  // An error in `ec` ends the walk and keeps the sum so far, while `entryError` skips just one
  // entry.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (it->is_symlink(entryError) || !it->is_regular_file(entryError)) continue;
    const auto size = it->file_size(entryError);
    if (!entryError) bytes += double(size);
  }
  return bytes;
}
#endif

Task<QString> imageCacheSizeMb() {
  const QString dir = imageCacheDir();
  auto measure = [dir] { return folderBytes(dir); };
  const double bytes = co_await runOnWorker(measure);
  // 1048576 bytes make one megabyte here, so 12950000 bytes read "12.35".
  co_return QString::number(bytes / 1048576.0, 'f', 2);
}

Task<bool> clearImageCache() {
  const QString dir = imageCacheDir();
  // Both forget before the first file goes, so neither keeps entries for files about to be
  // deleted.
  FileCacheManager::instance().forgetAll();
  forgetDecodedPictures();
  auto clear = [dir] {
    std::error_code ec;
    const fs::path root = fsPath(dir);
    // Iterating a linked root would empty the link's target, so the clearing stops here and
    // reports false.
    if (fs::is_symlink(fs::symlink_status(root, ec))) return false;
    bool clean = true;
    // An entry that cannot be removed only turns the result false; the rest are still removed.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code removeError;
      // remove_all takes a link away as a link; it never walks into its target.
      fs::remove_all(it->path(), removeError);
      if (removeError) clean = false;
    }
    return clean && !ec;
  };
  const bool empty = co_await runOnWorker(clear);
  log("clearImageCache ", empty);
  co_return empty;
}

void deleteFileByPath(const QString& path) {
  const QString boundary = appTempDir();
  log("deleteFileByPath 0 ", boundary);
  log("deleteFileByPath 1 ", path);
  // This test must stay ahead of every file operation below; a path outside is left alone without
  // an error.
  if (!isInsideAppTempDir(path)) return;
  log("deleteFileByPath 2 ", path);
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return;
  QFile file(path);
  if (!file.remove()) log("deleteFileByPath err ", file.errorString());
}
