#include "tests/support/user_folders.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtGlobal>

void useFreshUserFolders() {
  static QTemporaryDir home;
  if (!home.isValid()) return;
  // GStreamer keeps its plugin registry in the cache folder; rebuilding it for every program
  // costs seconds, so it stays where it was.
  if (!qEnvironmentVariableIsSet("GST_REGISTRY_1_0")) {
    const QString cache = qEnvironmentVariableIsSet("XDG_CACHE_HOME")
                              ? qEnvironmentVariable("XDG_CACHE_HOME")
                              : QDir::homePath() + QStringLiteral("/.cache");
    qputenv("GST_REGISTRY_1_0", QDir(cache).filePath(QStringLiteral("tavrin-tests-gst-registry.bin")).toLocal8Bit());
  }
  qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
}
