/*
 * Builds the ffmpeg command that cuts a video's sound into its own file, runs it, and hands back
 * the output path only if the run succeeded.
 */
#include "app/media/audio_extract.h"

#include <QtCore/QFileInfo>
#include <chrono>

#include "app/media/ffmpeg_runner.h"
#include "app/media/media_cache.h"
#include "app/media/media_convert.h"

QString defaultExtractAudioPath(const QString& videoPath) {
  // completeBaseName() drops only the last suffix: "a.b.mp4" gives "extract_a.b.aac". Videos of
  // the same name in different folders give the same name here.
  return generateCacheFileNameByName(QStringLiteral("extract_") + QFileInfo(videoPath).completeBaseName() +
                                     QStringLiteral(".aac"));
}

QStringList extractAudioArguments(const QString& videoPath, const QString& outputPath, qint64 startMs,
                                  qint64 lengthMs) {
  using std::chrono::milliseconds;
  QStringList a{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
  // Before "-i" the option seeks in the input, while "-t" after it limits the output. With startMs
  // 1500 and lengthMs 3000 the result covers 1.5 s to 4.5 s; values below 1 leave the option out,
  // so the cut runs from the start or to the end.
  if (startMs >= 1) a << QStringLiteral("-ss") << formatDurationHms(milliseconds(startMs));
  a << QStringLiteral("-i") << QLatin1Char('"') + videoPath + QLatin1Char('"');
  if (lengthMs >= 1) a << QStringLiteral("-t") << formatDurationHms(milliseconds(lengthMs));
  a << QStringLiteral("-vn");
  // A bit rate means nothing to PCM; ffmpeg picks pcm_s16le for ".wav" by itself.
  if (!outputPath.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
    a << QStringLiteral("-b:a") << QStringLiteral("128k");
  a << QStringLiteral("-ar") << QStringLiteral("16000") << QStringLiteral("-ac") << QStringLiteral("2")
    << outputPath;
  return a;
}

Task<std::optional<QString>> extractAudioTrack(QString videoPath, ExtractAudioOptions options) {
  const QString out = options.outputPath.isEmpty() ? defaultExtractAudioPath(videoPath) : options.outputPath;
  const QStringList args = extractAudioArguments(videoPath, out, options.startMs, options.lengthMs);
  auto onProgress = options.onProgress;
  FfmpegProgressFn progress;
  // Without a callback the function stays empty, so no wrapper ever calls an empty onProgress.
  if (onProgress) progress = [onProgress](const FfmpegProgress& p) { onProgress(p.ms); };
  const bool ok = co_await runFfmpeg(args, progress);
  if (!ok) co_return std::nullopt;
  co_return out;
}
