#pragma once
// The one way the program replaces a file it keeps for itself (settings, the secure-storage
// file, later the chat database and the unpacked models): whole or not at all. The bytes go
// to a temporary file beside the old one, which is flushed and checked and only then renamed
// over it, so a full disk keeps the old file. QSaveFile alone does not do: its commit()
// renames a file whose buffered bytes never reached the disk. Only Qt Core is used, so the
// native plugins can take it too; the caller logs the failure in its own words.
//
//   const QString error = replaceFile(path, bytes);
//   if (!error.isEmpty()) log("Prefs write error ", error);

#include <QtCore/QByteArray>
#include <QtCore/QFileDevice>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

// "" when `path` now holds exactly `bytes`; otherwise one line naming what failed, and the
// old file (if any) is as it was. `permissions` are set on the new file before a byte is
// written.
QString replaceFile(const QString& path, const QByteArray& bytes,
                    std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Renames a damaged file the program cannot use to "<path>.damaged-<yyyyMMdd-HHmmss>" (local
// time of `when`, "-2", "-3" ... when that name is taken), beside it and byte for byte, for the
// user who may want what it held; `permissions` are set on it when given. The new name, or ""
// when it could not be moved.
QString setDamagedFileAside(const QString& path, const class QDateTime& when,
                            std::optional<QFileDevice::Permissions> permissions = std::nullopt);
// The paths of the copies setDamagedFileAside made of `path`.
QStringList damagedFilesAside(const QString& path);

// The steps a replacement can fail at, for tests that make it fail as a full disk does.
enum class ReplaceStep { open, write, flush, rename };
// Asked before each step; false fails it. An empty hook (the default) fails nothing.
void setReplaceFileHookForTests(std::function<bool(ReplaceStep step)> hook);
