#pragma once
// The ffmpeg runner: every video and audio step of the studio is one ffmpeg process.
//
//   bool ok = co_await runFfmpeg({"-v", "error", "-y", "-i", "\"" + in + "\"", "\"" + out + "\""},
//                                [](const FfmpegProgress& p) { ... p.ms ... });

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/task.h"

// Milliseconds of output written so far.
struct FfmpegProgress {
  double ms = 0;
};
using FfmpegProgressFn = std::function<void(const FfmpegProgress&)>;

// key=value pairs of one progress block; a line that does not split into exactly two parts
// at "=" is skipped, a later key overwrites an earlier one, nothing is trimmed.
QMap<QString, QString> parseProgressLines(const QString& text);
// The progress of one block: out_time_ms (microseconds, despite its name) / 1000, 0 when
// absent or unreadable. Nothing when the block holds no pair at all.
std::optional<FfmpegProgress> progressOfBlock(const QString& text);

// ffmpeg's "-progress -" output arrives in reads that need not end at a line or a block:
// this keeps the unfinished rest and reports each block once it has ended (with its
// "progress=" line), and at the end whatever complete lines are left.
class FfmpegProgressReader {
 public:
  explicit FfmpegProgressReader(FfmpegProgressFn onProgress) : onProgress_(std::move(onProgress)) {}
  void feed(const QByteArray& bytes);
  void finish();

 private:
  void flushBlock();
  FfmpegProgressFn onProgress_;
  QStringDecoder decoder_{QStringDecoder::Utf8};
  QString partialLine_;
  QString block_;
};

// Runs ffmpeg with "-progress", "-" in front of `arguments` (outer quotes stripped); true when
// it ended with exit code 0. False at once, starting nothing, when ffmpeg is not found.
Task<bool> runFfmpeg(QStringList arguments, FfmpegProgressFn onProgress = {},
                     std::optional<CancelToken> cancel = std::nullopt);

// The hardware H.264 encoder that re-encoding tries first while the stored switch allows it:
// "h264_mf" on Windows, none elsewhere (the software encoder then runs at once).
QString hardwareVideoEncoder();
// Puts `name` in the platform's place (tests name one this ffmpeg lacks); nothing puts the
// platform's own back.
void setHardwareVideoEncoder(std::optional<QString> name);

// Writes the video's first frame, at best quality, to `imagePath`; the path on success.
// A ".pvt" package is a folder: its last ".MOV" entry is the video.
Task<std::optional<QString>> grabVideoFrame(QString videoPath, QString imagePath);
