/*
 * Finds and creates the temporary folder and decides whether a path lies in it. Both questions use
 * the same folder, so an override moves the check along with it.
 */
#include "app/media/temp_folder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace {

QString& overrideDir() {
  static QString dir;
  return dir;
}

// Counts whole parts: "a/../b" has a parent step, "a..b/c" has none.
bool hasParentStep(const QString& path) {
  const QString normal = QDir::fromNativeSeparators(path);
  for (const QStringView part : QStringView(normal).split(u'/'))
    if (part == u"..") return true;
  return false;
}

}  // namespace

QString appTempDir() {
  QString dir = overrideDir();
  if (dir.isEmpty()) {
#ifdef Q_OS_WIN
    dir = QDir::tempPath();
#else
    dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tmp");
#endif
  }
  dir = QDir::cleanPath(QDir(dir).absolutePath());
  if (!QFileInfo::exists(dir)) {
    QDir().mkpath(dir);
    // Set on creation; a folder that already exists keeps its permissions.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return dir;
}

void setAppTempDir(const QString& dir) { overrideDir() = dir; }

bool isInsideAppTempDir(const QString& path) {
  if (path.isEmpty() || hasParentStep(path)) return false;
  const QFileInfo info(path);
  // A link could sit in the folder and lead out of it.
  if (!info.isAbsolute() || info.isSymLink()) return false;
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  const QString root = QFileInfo(appTempDir()).canonicalFilePath();
  if (folder.isEmpty() || root.isEmpty()) return false;
  // The added slash keeps "/c/tmp2" from counting as inside "/c/tmp".
  return folder == root || folder.startsWith(root + u'/');
}
