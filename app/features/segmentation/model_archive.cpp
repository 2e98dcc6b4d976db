/*
 * Unpacks the plain file entries of a zip archive into one folder, in archive order. The entries
 * share one open archive and one buffer, and each is streamed through that buffer into its own
 * save file. Log lines and the error text travel in the result. The first failure ends the run,
 * and files finished before it stay in place.
 */
#include "app/features/segmentation/model_archive.h"

#include <zip.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <memory>
#include <vector>

namespace {

// For zip_open failures, where there is no archive to ask for the text. The text is copied into a
// QString before zip_error_fini frees it.
QString zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

// Backslash and colon are refused on every platform, so "a/b", "..\\x" and "C:x" are all turned
// down.
bool isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0) return false;
  return !QDir::isAbsolutePath(name);
}

struct ZipCloser {
  // Discarding closes the archive without writing anything back, which suits one opened read-only.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Writes one entry through `buffer`; the error text, empty on success.
QString writeEntry(zip_t* archive, zip_uint64_t index, const QString& target, const ArchiveUnpackOptions& options,
                   std::vector<char>& buffer) {
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return QString::fromUtf8(zip_strerror(archive));
  // Until commit() the data sits in a temporary file, so each early return below drops it and
  // leaves an existing target as it was.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return target + QStringLiteral(": ") + out.errorString();
  qint64 written = 0;
  size_t filled = 0;
  // Does nothing on an empty buffer, so an empty entry still commits an empty file without calling
  // the hook. With a 1 MiB buffer, a 2.5 MiB entry calls the hook with 0, 1048576 and 2097152.
  auto flush = [&]() -> QString {
    if (filled == 0) return {};
    if (options.beforeWrite && !options.beforeWrite(written)) return target + QStringLiteral(": write failed");
    if (out.write(buffer.data(), qint64(filled)) != qint64(filled)) return target + QStringLiteral(": ") + out.errorString();
    written += qint64(filled);
    filled = 0;
    return {};
  };
  for (;;) {
    // Short reads pile up behind `filled`. A full buffer is flushed at once, so the room asked for
    // is never zero; a zero-length read would look like the end of the entry.
    const zip_int64_t n = zip_fread(entry.get(), buffer.data() + filled, buffer.size() - filled);
    if (n < 0) return QString::fromUtf8(zip_file_strerror(entry.get()));
    if (n == 0) break;
    filled += size_t(n);
    if (filled == buffer.size())
      if (QString e = flush(); !e.isEmpty()) return e;
  }
  if (QString e = flush(); !e.isEmpty()) return e;
  if (!out.commit()) return target + QStringLiteral(": ") + out.errorString();
  return {};
}

}  // namespace

ArchiveUnpackResult unpackArchive(const QString& archivePath, const QString& folder,
                                  const ArchiveUnpackOptions& options) {
  ArchiveUnpackResult result;
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code));
  if (!archive) {
    result.error = archivePath + QStringLiteral(": ") + zipErrorText(code);
    return result;
  }
  if (!options.password.isEmpty() && zip_set_default_password(archive.get(), options.password.toUtf8().constData()) != 0) {
    result.error = QString::fromUtf8(zip_strerror(archive.get()));
    return result;
  }
  const QString archiveFile = QFileInfo(archivePath).absoluteFilePath();
  // At least one byte, because an empty buffer would make every entry read as finished at once.
  std::vector<char> buffer(size_t(std::max<qint64>(1, options.bufferBytes)));
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
      result.error = QString::fromUtf8(zip_strerror(archive.get()));
      return result;
    }
    const QString name = QString::fromUtf8(stat.name);
    if (name.endsWith(QLatin1Char('/'))) continue;  // a folder entry
    const QString target = QDir(folder).filePath(name);
    // An entry that resolves to the archive's own path is skipped too, as writing it would replace
    // the file being read.
    if (!isPlainFileName(name) || QFileInfo(target).absoluteFilePath() == archiveFile) {
      result.log << QStringLiteral("EdgeSAM 跳过条目: ") + name;
      continue;
    }
    result.log << QStringLiteral("EdgeSAM 解压路径: ") + target;
    if (QString e = writeEntry(archive.get(), zip_uint64_t(i), target, options, buffer); !e.isEmpty()) {
      result.error = e;
      return result;
    }
    ++result.filesWritten;
  }
  // Also reached when every entry was skipped or there were none, so ok alone does not prove that
  // a given file exists.
  result.ok = true;
  return result;
}
