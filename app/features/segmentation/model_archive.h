#pragma once
// Unpacking the password-protected model archive (libzip reads traditional and AES entries).
// It runs on a worker and shares nothing: it takes paths and the password, and hands back
// its log lines for the caller to print on the UI thread.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

struct ArchiveUnpackOptions {
  QString password;  // never logged
  qint64 bufferBytes = 1 << 20;
  // Tests make a write fail: called before each buffer reaches the file with the entry's
  // bytes written so far; false fails the write.
  std::function<bool(qint64 written)> beforeWrite;
};

struct ArchiveUnpackResult {
  bool ok = false;
  QString error;      // the reason when !ok
  QStringList log;    // lines in the order they happened
  int filesWritten = 0;
};

// Writes every file entry with a plain name into `folder`. Each entry goes to a temporary
// file that is renamed over its target only once complete, so a failure never leaves a
// truncated file under a final name. Folder entries are passed over; names with a separator,
// "..", "." or an absolute form are skipped and logged.
ArchiveUnpackResult unpackArchive(const QString& archivePath, const QString& folder,
                                  const ArchiveUnpackOptions& options);
