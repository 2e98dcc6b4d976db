/*
 * Lays out a video's trimming strip and fills it with frames. A new layout cancels the previous
 * run, works out how many thumbnails fit, and starts FFmpeg runs that go one after another, each
 * growing the list by one entry. The strip and its run share a cancel token; the strip's callback
 * checks it before touching the strip, and listeners are notified after each change.
 */
#include "app/media/thumbnail_strip.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/media/ffmpeg_runner.h"
#include "app/media/media_cache.h"
#include "app/media/media_convert.h"

using std::chrono::microseconds;

TrimThumbnailLayout layoutTrimThumbnails(double visibleWidth, double height, microseconds duration,
                                         microseconds visibleSpan, double aspectRatio) {
  TrimThumbnailLayout l;
  // The count below is at least 1, so a count of 0 comes from this return alone; layout() relies
  // on that.
  if (visibleWidth <= 0 || height <= 0) return l;
  l.visibleWidth = visibleWidth;
  l.height = height;
  const double durationMs = double(duration.count()) / 1000.0;
  const double spanMs = double(visibleSpan.count()) / 1000.0;
  l.fullWidth = visibleWidth;
  // The visible span fills the visible width and the rest scrolls: 60 s with a 15 s span in 300
  // pixels gives 60000 / (15000 / 300) = 1200. Without a shorter span the strip is just as wide as
  // the view.
  if (spanMs > 0 && spanMs < durationMs) l.fullWidth = durationMs / (spanMs / visibleWidth);
  const double a = aspectRatio > 0 ? aspectRatio : 1.0;
  // Rounding the count and then dividing makes the thumbnails fill the width exactly: 1200 wide at
  // height 70 and ratio 1 gives 17 thumbnails of about 70.6.
  l.thumbnailCount = std::max(1, int(std::lround(l.fullWidth / (height * a))));
  l.thumbnailWidth = l.fullWidth / l.thumbnailCount;
  return l;
}

namespace {

// Built outside the coroutine: GCC 12 mishandles braced lists of QStringLiteral inside one.
QStringList thumbnailArguments(const QString& time, const QString& path, int qscale, const QString& target) {
  // The time stands before the input, so FFmpeg seeks there rather than decoding everything before
  // it.
  return {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"), time,
          QStringLiteral("-i"), u'"' + path + u'"', QStringLiteral("-frames:v"), QStringLiteral("1"),
          QStringLiteral("-update"), QStringLiteral("true"), QStringLiteral("-q:v"), QString::number(qscale),
          u'"' + target + u'"'};
}

}  // namespace

qint64 trimThumbnailTimeMs(qint64 durationMs, int count, int index) {
  // Guards the division. For 10000 ms and 4 thumbnails, indexes 1 to 4 give 2500, 5000, 7500 and
  // 10000.
  if (count <= 0) return 0;
  return qint64(double(durationMs) / count * index);
}

Task<> generateTrimThumbnails(QString path, int quality, int count, qint64 durationMs,
                              std::function<void(const TrimThumbnails&)> onList,
                              std::function<void()> onComplete, CancelToken cancel) {
  try {
    log("Generating thumbnails for video: ", path);
    log("Total thumbnails to generate: ", count);
    const int qscale = qualityToQscale(quality);
    log("Quality: ", quality, "% (FFmpeg scale: ", qscale, ")");
    const QString dir = imageCacheDir();
    TrimThumbnails list;
    // Kept across the steps: when one yields no file, the previous picture is appended again, so
    // the list still grows by one. Before the first success the entries are empty.
    std::optional<QByteArray> last;
    for (int i = 1; i <= count; ++i) {
      if (cancel.isCancelled()) co_return;
      log("Generating thumbnail ", i, " / ", count);
      const qint64 t = trimThumbnailTimeMs(durationMs, count, i);
      const QString time = formatDurationHms(microseconds(t * 1000));
      const QString target = QDir(dir).filePath(QStringLiteral("thumbnail_#.jpg").replace(u'#', QString::number(i)));
      // With the old file gone, a file found after the run is a new one; the run's own result is
      // not looked at.
      if (QFileInfo::exists(target)) QFile::remove(target);
      const QStringList arguments = thumbnailArguments(time, path, qscale, target);
      const FfmpegProgressFn noProgress;
      const std::optional<CancelToken> stop = cancel;
      co_await runFfmpeg(arguments, noProgress, stop);
      // A cancel during the run ends here, before a partial picture can be read or handed out.
      if (cancel.isCancelled()) co_return;
      QFile file(target);
      if (file.exists() && file.open(QIODevice::ReadOnly)) {
        last = file.readAll();
        log("Timestamp: ", time, " | Size: ", QString::number(double(last->size()) / 1024.0, 'f', 2), " kB");
      }
      list.append(last);
      // For the last thumbnail onComplete is called before the full list is handed over.
      if (list.size() == count && onComplete) onComplete();
      if (onList) onList(list);
    }
  } catch (const std::exception& e) {
    log("ERROR: Couldn't generate thumbnails: ", e.what());
  }
}

TrimThumbnailStrip::~TrimThumbnailStrip() { dispose(); }

// Safe to call repeatedly; the destructor calls it too, so a run still going cannot reach a
// destroyed strip.
void TrimThumbnailStrip::dispose() {
  if (disposed_) return;
  disposed_ = true;
  cancel_.cancel();
  timer_.release();
}

void TrimThumbnailStrip::layout(const QString& videoPath, microseconds duration, microseconds visibleSpan,
                                double aspectRatio, double visibleWidth, double height) {
  if (disposed_) return;
  const TrimThumbnailLayout l = layoutTrimThumbnails(visibleWidth, height, duration, visibleSpan, aspectRatio);
  // A view without a size keeps the current strip and its run.
  if (l.thumbnailCount == 0) return;
  cancel_.cancel();
  // The cancelled token stays with the old run; the new run needs a fresh one.
  cancel_ = CancelToken();
  layout_ = l;
  thumbnails_.clear();
  offset_ = 0;
  follower_ = 0;
  // Listeners can draw the new layout before the first picture arrives.
  changed_.notify();
  // The strip outlives nothing it hands out: the list arrives through its own token.
  CancelToken token = cancel_;
  // The task is not awaited, so layout returns while thumbnails are still being made.
  generateTrimThumbnails(
      videoPath, 80, l.thumbnailCount, qint64(duration.count() / 1000),
      [this, token](const TrimThumbnails& list) {
        // Checked before any member is used, because the strip may be disposed or laid out anew by
        // then.
        if (token.isCancelled()) return;
        thumbnails_ = list;
        changed_.notify();
      },
      {}, token);
}

double TrimThumbnailStrip::maxScrollOffset() const {
  // A strip narrower than its view gives 0, not a negative range.
  return std::max(0.0, layout_.fullWidth - layout_.visibleWidth);
}

void TrimThumbnailStrip::scrollTo(double offset) {
  // With 1200 of strip in a view of 300, a request for 1000 stops at 900.
  const double to = std::clamp(offset, 0.0, maxScrollOffset());
  // An unchanged offset notifies nobody.
  if (to == offset_) return;
  offset_ = to;
  follower_ = std::clamp(offset_, 0.0, maxScrollOffset());
  changed_.notify();
}
