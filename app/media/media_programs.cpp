/*
 * Looks for a helper program in a fixed order of places and prepares the arguments passed to it.
 */
#include "app/media/media_programs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace {

QString executableName(const QString& name) {
#ifdef Q_OS_WIN
  return name + QStringLiteral(".exe");
#else
  return name;
#endif
}

bool isProgram(const QString& path) {
  const QFileInfo info(path);
  // isFile is needed too, since a folder can also carry the executable permission.
  return info.isFile() && info.isExecutable();
}

}  // namespace

QString mediaProgramPath(const QString& name) {
  const QString file = executableName(name);
  if (qEnvironmentVariableIsSet("TAVRIN_FFMPEG_DIR")) {
    const QString path = QDir(qEnvironmentVariable("TAVRIN_FFMPEG_DIR")).filePath(file);
    return isProgram(path) ? path : QString();
  }
  // applicationDirPath needs the application object; without one the search goes straight to PATH.
  if (QCoreApplication::instance()) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(file);
    if (isProgram(beside)) return beside;
  }
  return QStandardPaths::findExecutable(file);
}

QString stripOuterQuotes(const QString& argument) {
  QString s = argument;
  // Each end is tested on its own, so a quote at one end only is removed too, and a lone quote
  // becomes an empty text.
  if (s.startsWith(u'"')) s.remove(0, 1);
  if (s.endsWith(u'"')) s.chop(1);
  return s;
}

QStringList stripOuterQuotes(const QStringList& arguments) {
  QStringList out;
  out.reserve(arguments.size());
  for (const QString& a : arguments) out.append(stripOuterQuotes(a));
  return out;
}

QString pathArgument(const QString& path) {
  return path.startsWith(u'-') ? QStringLiteral("./") + path : path;
}
