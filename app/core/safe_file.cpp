/*
 * Replaces a file by writing a new one beside it and renaming that over the old one, and keeps
 * damaged files under a dated name. replaceFile() goes through open, permissions, write, flush and
 * rename in that order; a failure ends it with a message, and the old file stays until the final
 * rename. Four of these steps first ask a process-wide test hook, so a test can fail one without a
 * real disk error. setDamagedFileAside() and damagedFilesAside() share one infix, so the second
 * finds what the first named.
 */
#include "app/core/safe_file.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace {

std::function<bool(ReplaceStep)>& replaceFileHook() {
  // A local static is built on first use, so the hook can be set or asked at any point of
  // start-up.
  static std::function<bool(ReplaceStep)> hook;
  return hook;
}

bool stepAllowed(ReplaceStep step) { return !replaceFileHook() || replaceFileHook()(step); }

QString replaceFailure(const QString& what, const QString& path, const QString& why) {
  return what + QLatin1Char(' ') + path + QStringLiteral(": ") + why;
}

}  // namespace

QString replaceFile(const QString& path, const QByteArray& bytes,
                    std::optional<QFileDevice::Permissions> permissions) {
  QSaveFile file(path);
  // Writing straight into the old file would empty it first; never fall back to that.
  file.setDirectWriteFallback(false);
  if (!stepAllowed(ReplaceStep::open))
    return replaceFailure(QStringLiteral("cannot open a new file for"), path, QStringLiteral("refused"));
  if (!file.open(QIODevice::WriteOnly))
    return replaceFailure(QStringLiteral("cannot open a new file for"), path, file.errorString());
  // Before a byte is written: the new file replaces the old one on rename, so its contents
  // are never readable by others, not even for a moment.
  if (permissions && !file.setPermissions(*permissions)) {
    file.cancelWriting();
    return replaceFailure(QStringLiteral("cannot set the permissions of the new file for"), path,
                          file.errorString());
  }
  const bool mayWrite = stepAllowed(ReplaceStep::write);
  if (!mayWrite || file.write(bytes) != bytes.size()) {
    // Read before cancelWriting(), which sets an error of its own and would hide the real cause.
    const QString why = mayWrite ? file.errorString() : QStringLiteral("refused");
    file.cancelWriting();
    return replaceFailure(QStringLiteral("cannot write"), path, why);
  }
  // The buffered bytes meet the disk here; a full disk says so now, not at the rename.
  const bool mayFlush = stepAllowed(ReplaceStep::flush);
  // error() also catches a failure recorded earlier that flush() itself does not return.
  if (!mayFlush || !file.flush() || file.error() != QFileDevice::NoError) {
    const QString why = mayFlush ? file.errorString() : QStringLiteral("refused");
    file.cancelWriting();
    return replaceFailure(QStringLiteral("cannot write"), path, why);
  }
  // Asked before commit(), because commit() does the rename; cancelling here discards the
  // temporary file.
  if (!stepAllowed(ReplaceStep::rename)) {
    file.cancelWriting();
    return replaceFailure(QStringLiteral("cannot replace"), path, QStringLiteral("refused"));
  }
  if (!file.commit()) return replaceFailure(QStringLiteral("cannot replace"), path, file.errorString());
  return QString();
}

void setReplaceFileHookForTests(std::function<bool(ReplaceStep)> hook) {
  replaceFileHook() = std::move(hook);
}

namespace {
constexpr QLatin1String kDamagedInfix(".damaged-");
}

QString setDamagedFileAside(const QString& path, const QDateTime& when,
                            std::optional<QFileDevice::Permissions> permissions) {
  const QString base = path + kDamagedInfix + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = base;
  // With "a.damaged-20240305-140709" taken, the next names tried are the same with "-2", then
  // "-3".
  for (int n = 2; QFileInfo::exists(aside); ++n) aside = base + QLatin1Char('-') + QString::number(n);
  if (!QFile::rename(path, aside)) return {};
  // Only the name is reported: the copy counts as set aside whether or not its permissions could
  // be set.
  if (permissions) QFile::setPermissions(aside, *permissions);
  return aside;
}

QStringList damagedFilesAside(const QString& path) {
  const QFileInfo info(path);
  const QDir dir = info.absoluteDir();
  QStringList copies;
  // QDir::Hidden lets copies of dot files be found; the trailing wildcard covers the time stamp
  // and any "-2" suffix.
  for (const QString& name : dir.entryList({info.fileName() + kDamagedInfix + u'*'}, QDir::Files | QDir::Hidden))
    copies << dir.filePath(name);
  return copies;
}
