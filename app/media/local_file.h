#pragma once
// A file on this machine that the program may read and upload. One is made only from the
// user's own pick, from a file the program wrote, by downloadFile, or by storedRecordFile; a
// text that came from the back end or from renew data becomes one only through downloadFile,
// which accepts http(s) addresses and "assets/" paths, never a local path.

#include <QtCore/QString>

class LocalFile {
 public:
  // The user chose it (file dialog, drag and drop).
  static LocalFile picked(QString path) { return LocalFile(std::move(path)); }
  // The program wrote it (crops, thumbnails, downloads, re-encoded videos).
  static LocalFile own(QString path) { return LocalFile(std::move(path)); }

  const QString& path() const { return path_; }
  bool operator==(const LocalFile&) const = default;

 private:
  explicit LocalFile(QString path) : path_(std::move(path)) {}
  QString path_;
};
