/*
 * Sorts media texts by their prefix, turns asset texts into files and admits stored paths. An
 * asset text passes two barriers: its segments are screened as text, then the resolved path is
 * compared with the resolved folder, which also catches links.
 */
#include "app/media/media_source.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include "app/core/log.h"
#include "app/media/temp_folder.h"
#include "tavrin/engine_host.h"

namespace {

QString& assetsOverride() {
  static QString dir;
  return dir;
}

QString assetsDir() {
  return assetsOverride().isEmpty() ? tavrin::assetsDirectory() : assetsOverride();
}

bool isRemote(const QString& text) {
  if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
    return false;
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty();
}

}  // namespace

void setAssetsDirForTests(const QString& dir) { assetsOverride() = dir; }

std::optional<QString> assetFilePath(const QString& text) {
  if (!text.startsWith(QLatin1String("assets/"))) return std::nullopt;
  const QString rest = text.mid(int(qstrlen("assets/")));
  // Whole segments are compared, so "a/../b.png" is refused and "a..b.png" is not.
  for (const QStringView part : QStringView(rest).split(u'/'))
    if (part == u"..") return std::nullopt;
  const QString root = QFileInfo(assetsDir()).canonicalFilePath();
  // An assets folder that does not exist has an empty canonical path, so every asset text is then
  // refused. The comparison below adds "/" to the root so that a sibling such as "assets2" does
  // not match "assets".
  if (root.isEmpty() || rest.isEmpty() || rest.contains(u'\\')) return std::nullopt;
  const QString path = QDir(root).filePath(rest);
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // A missing asset is still its path; an existing one must resolve inside the folder.
  if (!canonical.isEmpty() && !canonical.startsWith(root + u'/')) return std::nullopt;
  return path;
}

bool isWebAddress(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

MediaTextKind mediaTextKind(const QString& text) {
  if (isRemote(text)) return MediaTextKind::Remote;
  if (text.startsWith(QLatin1String("assets/")))
    return assetFilePath(text) ? MediaTextKind::Asset : MediaTextKind::Refused;
  return MediaTextKind::Refused;
}

std::optional<LocalFile> storedRecordFile(const QString& path) {
  if (isInsideAppTempDir(path)) return LocalFile::own(path);
  log("storedRecordFile refused ", refusedForLog(path));
  return std::nullopt;
}
