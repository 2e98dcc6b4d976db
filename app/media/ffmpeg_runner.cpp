/*
 * Runs ffmpeg as a child process and turns its progress output into callbacks. Stdout bytes go
 * through FfmpegProgressReader, which gathers lines into blocks; progressOfBlock() parses each
 * finished block and the caller's function gets the milliseconds. The reader is finished once the
 * process has ended, so that a last block without its closing line still counts. Frame grabbing is
 * built on the same runner.
 */
#include "app/media/ffmpeg_runner.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QVariant>

#include "app/core/log.h"
#include "app/media/media_convert.h"
#include "app/media/media_programs.h"
#include "app/media/process_run.h"

namespace {

QString ffmpegMapText(const QMap<QString, QString>& map) {
  QStringList parts;
  for (auto it = map.begin(); it != map.end(); ++it) parts << it.key() + QStringLiteral(": ") + it.value();
  return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

std::optional<QString>& hardwareEncoderOverride() {
  static std::optional<QString> name;
  return name;
}

}  // namespace

QString hardwareVideoEncoder() {
  // An override holding an empty name still counts as set and gives no hardware encoder; only an
  // unset one falls through to the platform's choice.
  if (const std::optional<QString>& name = hardwareEncoderOverride()) return *name;
#ifdef Q_OS_WIN
  return QStringLiteral("h264_mf");
#else
  return QString();
#endif
}

void setHardwareVideoEncoder(std::optional<QString> name) { hardwareEncoderOverride() = std::move(name); }

QMap<QString, QString> parseProgressLines(const QString& text) {
  QMap<QString, QString> map;
  for (const QString& line : text.split(u'\n')) {
    const QStringList parts = line.split(u'=');
    if (parts.size() == 2) map.insert(parts[0], parts[1]);
  }
  return map;
}

std::optional<FfmpegProgress> progressOfBlock(const QString& text) {
  const QMap<QString, QString> map = parseProgressLines(text);
  if (map.isEmpty()) return std::nullopt;
  log("ffmpeg stdout map ", ffmpegMapText(map));
  bool ok = false;
  // An out_time_ms of 2500000 gives 2500 ms.
  const double us = map.value(QStringLiteral("out_time_ms")).toDouble(&ok);
  return FfmpegProgress{ok ? us / 1000.0 : 0.0};
}

void FfmpegProgressReader::feed(const QByteArray& bytes) {
  // The decoder keeps its state between reads, so a UTF-8 character cut in two by a read comes out
  // whole with the next one.
  QString text = partialLine_ + decoder_.decode(bytes);
  qsizetype start = 0;
  // If "frame=1\nprog" arrives first, "frame=1" enters the block and "prog" waits in partialLine_;
  // a following "ress=continue\n" completes the line and flushes the block.
  for (qsizetype end; (end = text.indexOf(u'\n', start)) >= 0; start = end + 1) {
    const QString line = text.mid(start, end - start);
    block_ += line;
    block_ += u'\n';
    if (line.startsWith(QLatin1String("progress="))) flushBlock();
  }
  partialLine_ = text.mid(start);
}

void FfmpegProgressReader::finish() {
  // The rest has no line end to complete it any more, so it joins the block as it is.
  if (!partialLine_.isEmpty()) {
    block_ += partialLine_;
    partialLine_.clear();
  }
  flushBlock();
}

void FfmpegProgressReader::flushBlock() {
  // The block is emptied before the callback runs, and also when there is no callback, so the next
  // block starts clean and unreported text does not pile up.
  const QString block = std::exchange(block_, QString());
  if (block.isEmpty() || !onProgress_) return;
  if (auto progress = progressOfBlock(block)) onProgress_(*progress);
}

Task<bool> runFfmpeg(QStringList arguments, FfmpegProgressFn onProgress,
                     std::optional<CancelToken> cancel) {
  const QString program = mediaProgramPath(QStringLiteral("ffmpeg"));
  if (program.isEmpty()) {
    log("ffmpeg not found");
    co_return false;
  }
  QStringList args{QStringLiteral("-progress"), QStringLiteral("-")};
  args += stripOuterQuotes(arguments);
  log("ffmpeg command: ", program, " ", args.join(u' '));

  // Shared by the stdout callback and this coroutine, because finish() needs the rest that feed()
  // left behind.
  auto reader = std::make_shared<FfmpegProgressReader>(std::move(onProgress));
  // Stderr has a decoder of its own, since its reads split characters independently of stdout's.
  auto errDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
  ProcessOutput output;
  output.onStdout = [reader](const QByteArray& bytes) {
    log("ffmpeg stdout ", QString::fromUtf8(bytes));
    reader->feed(bytes);
  };
  output.onStderr = [errDecoder](const QByteArray& bytes) {
    log("ffmpeg stderr ", errDecoder->decode(bytes));
  };
  const ProcessExit exit = co_await runProcess(program, args, output, cancel);
  reader->finish();
  if (!exit.started) log("ffmpeg run error ", exit.error);
  co_return exit.ok();
}

Task<std::optional<QString>> grabVideoFrame(QString videoPath, QString imagePath) {
  QString video = videoPath;
  if (videoPath.endsWith(QLatin1String(".pvt"))) {
    // Sorting by name settles which entry is last: of A.MOV and B.MOV the second wins. The suffix
    // test is case-sensitive, and without a match the folder's own path goes to ffmpeg.
    const QFileInfoList entries =
        QDir(videoPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
      log("ffmpeg ", entry.filePath());
      if (entry.filePath().endsWith(QLatin1String(".MOV"))) video = entry.filePath();
    }
  }
  // The quotes around both paths are taken off again in runFfmpeg(). "-y" lets ffmpeg overwrite an
  // existing image instead of asking.
  const QStringList args{QStringLiteral("-v"),        QStringLiteral("error"),
                         QStringLiteral("-y"),        QStringLiteral("-ss"),
                         formatDurationHms(std::chrono::microseconds(0)),
                         QStringLiteral("-i"),        u'"' + pathArgument(video) + u'"',
                         QStringLiteral("-frames:v"), QStringLiteral("1"),
                         QStringLiteral("-q:v"),      QString::number(qualityToQscale(100)),
                         u'"' + pathArgument(imagePath) + u'"'};
  const bool ok = co_await runFfmpeg(args);
  if (!ok) co_return std::nullopt;
  co_return imagePath;
}
