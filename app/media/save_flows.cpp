/*
 * Saves pictures and videos to a place the user chooses. A picture is loaded first, converted if
 * it is WebP, and then written after the dialog; a video asks for the place first and is
 * downloaded and copied afterwards. Each save ends in report, which logs the outcome, removes the
 * busy indicator, shows the toast and gives the bool the caller gets. The helpers below signal
 * failure with an empty optional or an error text, and the flows turn that into a failure code.
 */
#include "app/media/save_flows.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <algorithm>

#include "app/backend/backend_hooks.h"
#include "app/core/channel.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/media/download.h"
#include "app/media/image_ops.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/permissions.h"

namespace {

// A file that cannot be opened gives nothing, while an empty file gives empty bytes;
// savePictureBytes treats both as a load failure.
std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// A load failure gets the network text and the others the save text, followed by the number: write
// ends in "(9)".
QString failureText(SaveFailure code) {
  const QString base = code == SaveFailure::load ? tr_("global_network_error") : tr_("global_save_fail");
  return base + u'(' + QString::number(int(code)) + u')';
}

// The text for the log when the caller gives report no reason of its own; cancelled and write
// share the one after the switch.
QString failureReason(SaveFailure code) {
  switch (code) {
    case SaveFailure::convert: return QStringLiteral("图片转换失败");
    case SaveFailure::load: return QStringLiteral("图片加载失败");
    case SaveFailure::cancelled:
    case SaveFailure::write: break;
  }
  return QStringLiteral("图片缓存失败");
}

// Copies in pieces into a file that replaces the target only once it is complete; "" when
// done, else what failed.
QString copyInto(const QString& from, const QString& to) {
  QFile in(from);
  QSaveFile out(to);
  if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read the download: ") + in.errorString();
  if (!out.open(QIODevice::WriteOnly)) return QStringLiteral("cannot open ") + to + QStringLiteral(": ") + out.errorString();
  // Cancelling drops the partly written data, so a file already at the target keeps its old
  // content.
  auto failed = [&](const QString& why) {
    out.cancelWriting();
    return QStringLiteral("cannot write ") + to + QStringLiteral(": ") + why;
  };
  QByteArray chunk;
  // Pieces of 1 MiB keep memory use flat for long videos: a file of 2.5 MiB takes three writes. An
  // empty piece means the end or a read error, which is why the input's error is checked after the
  // loop.
  while (!(chunk = in.read(1 << 20)).isEmpty())
    if (out.write(chunk) != chunk.size()) return failed(out.errorString());
  if (in.error() != QFileDevice::NoError) return failed(QStringLiteral("reading the download: ") + in.errorString());
  // The last buffered bytes meet the disk at the flush: a full disk fails here, not never.
  if (!out.flush() || out.error() != QFileDevice::NoError) return failed(out.errorString());
  // Until this call succeeds the target has not been replaced.
  if (!out.commit()) return QStringLiteral("cannot replace ") + to + QStringLiteral(": ") + out.errorString();
  return {};
}

// Built outside the coroutines: GCC 12 miscompiles an initializer list inside one.
QVariantMap savePathArgs(const QString& suggestedName) {
  return {{QStringLiteral("suggestedName"), suggestedName}};
}

// The end of both flows: the busy indicator goes, one toast tells the outcome.
bool report(const char* flow, std::optional<SaveFailure> failure, const QString& reason = {}) {
  // The reason goes to the log alone; the user sees the general text with the code.
  if (failure) {
    log("----- ", flow, " error ", reason.isEmpty() ? failureReason(*failure) : reason);
  } else {
    log("----- ", flow, " result ", QJsonObject{{QStringLiteral("isSuccess"), true}});
  }
  hooks::dismissBusyIndicator();
  hooks::showToast(failure ? failureText(*failure) : tr_("global_action_success_save"));
  return !failure;
}

// The shared second half of saveMedia and saveMediaFile. The type comes from the bytes themselves,
// not from the name or address they came under. Missing or empty bytes end here as a load failure,
// before any dialog opens.
Task<bool> savePictureBytes(std::optional<QByteArray> bytes) {
  if (!bytes || bytes->isEmpty()) co_return report("saveMedia", SaveFailure::load);
  QByteArray data = *bytes;
  QString extension;
  const ImageType type = detectImageType(data);
  switch (type) {
    case ImageType::jpg:
    case ImageType::png:
    case ImageType::gif:
      extension = imageTypeName(type);
      break;
    // The picture is decoded and encoded again as JPEG before the dialog opens. A failed decode
    // leaves jpeg empty, so it ends in the same convert failure as a failed encode.
    case ImageType::webp: {
      const std::optional<QImage> image = co_await decodeUiImage(data);
      std::optional<QByteArray> jpeg;
      if (image) jpeg = co_await compressImage(*image, 100);
      if (!jpeg) co_return report("saveMedia", SaveFailure::convert);
      data = *jpeg;
      extension = QStringLiteral("jpg");
      break;
    }
    case ImageType::unknown:
      extension = QStringLiteral("png");
      break;
  }
  // The wall clock in milliseconds makes the suggested name: at 5000 ms a PNG is offered as
  // "5000.png".
  const QString name = QString::number(appClock().wallMs()) + u'.' + extension;
  const std::optional<QString> chosen = co_await saveAsDialog(name);
  if (!chosen) co_return report("saveMedia", SaveFailure::cancelled);
  SaveFileOptions options;
  options.path = *chosen;
  // An empty answer from saveFile is taken as a failed write.
  if (saveFile(data, options).isEmpty()) co_return report("saveMedia", SaveFailure::write);
  co_return report("saveMedia", std::nullopt);
}

}  // namespace

Task<std::optional<QByteArray>> loadImage(QString url) {
  // An empty address is logged and never reaches the download.
  if (url.isEmpty()) {
    log("loadImage ", tr_("global_image_empty_url"));
    co_return std::nullopt;
  }
  DownloadOptions options;
  options.showLoading = true;
  const std::optional<LocalFile> file = co_await downloadFile(url, options);
  if (!file) co_return std::nullopt;
  std::optional<QByteArray> bytes = readFile(file->path());
  // The download can succeed and its file still be unreadable; the caller gets nothing, as for a
  // failed download.
  if (!bytes) log("loadImage ", "cannot read ", file->path());
  co_return bytes;
}

Task<std::optional<QString>> saveAsDialog(QString suggestedName) {
  const ChannelResult r =
      co_await askFileSelector(QStringLiteral("getSavePath"), savePathArgs(suggestedName));
  // A failed dialog is logged and then looks like a cancelled one to the callers, which report
  // both as cancelled.
  if (!r.ok) {
    log("saveAsDialog error ", r.error.code, " ", r.error.message);
    co_return std::nullopt;
  }
  const QString path = r.value.toString();
  if (r.value.isNull() || path.isEmpty()) co_return std::nullopt;
  co_return path;
}

Task<bool> saveMedia(QString source) {
  co_await hasStoragePermission();
  std::optional<QByteArray> bytes;
  // Each kind only fills `bytes`. A refused source or a failed download leaves it empty, and
  // savePictureBytes then reports the load failure, so no case needs a toast of its own.
  switch (mediaTextKind(source)) {
    case MediaTextKind::Asset:
      bytes = readFile(*assetFilePath(source));
      break;
    case MediaTextKind::Remote:
      bytes = co_await loadImage(source);
      break;
    case MediaTextKind::Refused:
      log("saveMedia refused ", refusedForLog(source));
      break;
  }
  const bool saved = co_await savePictureBytes(std::move(bytes));
  co_return saved;
}

Task<bool> saveMediaFile(LocalFile file) {
  co_await hasStoragePermission();
  const bool saved = co_await savePictureBytes(readFile(file.path()));
  co_return saved;
}

QString suggestedSaveName(const QString& url, const QString& fallback) {
  // A decoded "%2F" or a backslash would otherwise point the dialog at another folder.
  QString name = QUrl(url).path(QUrl::FullyDecoded);
  // lastIndexOf gives -1 when there is no separator, so cut + 1 is 0 and the whole name stays. A
  // path "/v/a%2F..b.mp4" decodes to "/v/a/..b.mp4", is cut to "..b.mp4" and loses its leading
  // dots: "b.mp4".
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  name = name.mid(cut + 1);
  name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c == u'/' || c == u'\\'; });
  while (name.startsWith(u'.')) name.remove(0, 1);
  name = name.trimmed();
  return name.isEmpty() ? fallback : name;
}

// The place is asked before the download, so cancelling the dialog costs no transfer.
Task<bool> saveVideo(QString url) {
  co_await hasStoragePermission();
  const QString name = suggestedSaveName(url);
  const std::optional<QString> chosen = co_await saveAsDialog(name);
  if (!chosen) co_return report("saveVideo", SaveFailure::cancelled, QStringLiteral("未选择保存位置"));
  DownloadOptions options;
  options.showLoading = true;
  // A copy the cache held already stays for the screens that show it; one fetched for this
  // save is deleted once copied or not, or a full target would leave it in the cache.
  options.once = true;
  const std::optional<LocalFile> file = co_await downloadFile(url, options);
  // A failed download is reported as write, so the toast shows the save text with "(9)", not the
  // network text; the log holds the precise reason.
  if (!file) co_return report("saveVideo", SaveFailure::write, QStringLiteral("视频下载失败"));
  const QString error = copyInto(file->path(), *chosen);
  // This stands before the check of `error` so that the downloaded file goes whether or not the
  // copy worked.
  if (isOwnDownload(url, *file)) deleteFileByPath(file->path());
  if (!error.isEmpty()) co_return report("saveVideo", SaveFailure::write, QStringLiteral("视频保存失败 ") + error);
  co_return report("saveVideo", std::nullopt);
}
