/*
 * Re-encodes a video, or a stretch of it, with ffmpeg. The source is probed, its size as shown on
 * screen is scaled to the requested limit, and the command line is built from the result. When a
 * run with a hardware encoder fails, the same function calls itself once more to do the work in
 * software.
 */
#include "app/media/video_transcode.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/media/ffprobe.h"
#include "app/media/media_cache.h"
#include "app/media/media_convert.h"
#include "app/media/media_programs.h"

namespace {

constexpr const char* kTranscodeSoftwareEncoder = "libx264";

QString transcodeQuoted(const QString& path) { return u'"' + pathArgument(path) + u'"'; }

// A side of the stream, or `fallback` when it is missing or not above 0.
int transcodeSideOr(std::optional<int> side, int fallback) { return side && *side > 0 ? *side : fallback; }

// 1081 becomes 1080. 1 would become 0, so 2 is the least.
int transcodeEvenDown(int side) { return std::max(2, side - side % 2); }

// 607.5 becomes 608: its half, 303.75, is rounded up to 304 and doubled.
int transcodeEvenUp(double exact) { return std::max(2, int(2 * std::ceil(exact / 2))); }

// 0 stands for an unknown rate and keeps transcodeArguments() from adding a bit rate.
double transcodeSourceBits(const ProbeStream& stream) {
  bool ok = false;
  const double rate = stream.bitRate().value_or(QString()).toDouble(&ok);
  return ok && std::isfinite(rate) ? rate : 0;
}

}  // namespace

// Takes the first whole number among the entries, or 0 when there is none. The limit on its size
// keeps the cast within int.
int streamRotation(const ProbeStream& stream) {
  const QJsonArray entries = stream.valueOf(QStringLiteral("side_data_list")).toArray();
  for (const QJsonValue& entry : entries) {
    const QJsonValue rotation = entry.toObject().value(QLatin1String("rotation"));
    if (!rotation.isDouble()) continue;
    const double value = rotation.toDouble();
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e9) return int(value);
  }
  return 0;
}

QSize shownSize(const ProbeStream& stream, int longestSide) {
  const int rotation = streamRotation(stream);
  // In C++ the % of a negative number is not positive, hence the shift: -90 + 180 = 90, and the
  // sides swap. 180 gives 0 and they stay.
  const int r = ((rotation % 180) + 180) % 180;
  const int w = transcodeSideOr(stream.width(), longestSide);
  const int h = transcodeSideOr(stream.height(), longestSide);
  return r != 0 ? QSize(h, w) : QSize(w, h);
}

// Caps the longer side and lets the other follow: with a limit of 1280, 1920x1080 becomes
// 1280x720. A limit of 0 or less means no cap.
QSize transcodeScale(QSize source, int longestSide) {
  const int w = std::max(1, source.width());
  const int h = std::max(1, source.height());
  // An odd side is refused by the 4:2:0 encoders, so the capped side is made even too.
  if (h < w) {
    const int width = transcodeEvenDown(longestSide > 0 ? std::min(longestSide, w) : w);
    return QSize(width, transcodeEvenUp(double(h) * width / w));
  }
  const int height = transcodeEvenDown(longestSide > 0 ? std::min(longestSide, h) : h);
  const double exact = double(w) * height / h;
  log("ffmpeg ", height, ", ", transcodeEvenUp(exact), ", ", exact);
  return QSize(transcodeEvenUp(exact), height);
}

QString frameRateArgument(double rate) {
  QString text = QString::number(rate, 'g', 15);
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

// With limits of 24 and 30, rates of 60 and 15 both give 30, while 25 or an unknown 0 gives -1,
// which leaves out -r.
double targetFrameRate(double sourceRate, int minFps, int maxFps) {
  return sourceRate > 0 && (sourceRate > maxFps || sourceRate < minFps) ? double(maxFps) : -1.0;
}

// Order counts, as ffmpeg applies options to the next file named: -ss before -i seeks in the
// source, and what follows the input shapes the output, whose path comes last.
QStringList transcodeArguments(const ProbeStream& stream, const TranscodeRequest& request, const QString& encoder) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const QSize source = shownSize(stream, request.longestSide);
  log("ffmpeg s: ", formatDurationHms(request.start), ", w1: ", source.width(), ", h1: ", source.height());
  QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
  if (duration_cast<milliseconds>(request.start).count() > 0)
    args << QStringLiteral("-ss") << formatDurationHms(request.start);
  args << QStringLiteral("-i") << transcodeQuoted(request.input);
  if (duration_cast<milliseconds>(request.length).count() > 0)
    args << QStringLiteral("-t") << formatDurationHms(request.length);
  if (request.frameRate > 0) args << QStringLiteral("-r") << frameRateArgument(request.frameRate);
  const QSize scaled = transcodeScale(source, request.longestSide);
  args << QStringLiteral("-filter:v")
       << QStringLiteral("scale='%1:%2' ").arg(scaled.width()).arg(scaled.height());
  args << QStringLiteral("-c:v") << encoder;
  const double sourceRate = transcodeSourceBits(stream);
  const double target = parseBitRate(request.bitRate);
  log("ffmpeg bit: ", sourceRate, ", ", target);
  if (sourceRate > 0 && sourceRate > target)
    args << QStringLiteral("-b:v") << request.bitRate << QStringLiteral("-b:a") << QStringLiteral("128k");
  args << request.extraArguments;
  args << transcodeQuoted(request.output);
  return args;
}

Task<std::optional<QString>> transcodeVideo(TranscodeRequest request, FfmpegProgressFn onProgress) {
  const std::optional<ProbeStream> probed = co_await probeVideoStream(request.input);
  // A failed probe does not stop the run: both sides then count as longestSide, with no rotation
  // and no known bit rate.
  const ProbeStream stream = probed.value_or(ProbeStream());
  log("视频原始信息: ", QString::fromUtf8(QJsonDocument(stream.map()).toJson(QJsonDocument::Compact)));
  log("ffmpeg w0: ", transcodeSideOr(stream.width(), request.longestSide), ", h0: ", transcodeSideOr(stream.height(), request.longestSide));
  log("ffmpeg sideDataList ",
      QString::fromUtf8(QJsonDocument(stream.valueOf(QStringLiteral("side_data_list")).toArray())
                            .toJson(QJsonDocument::Compact)));
  const int rotation = streamRotation(stream);
  log("ffmpeg rotation ", rotation, " ", ((rotation % 180) + 180) % 180);

  const QString hardware = hardwareVideoEncoder();
  const bool usesHardware = isHwAccelEnabled() && !hardware.isEmpty();
  const QString encoder = usesHardware ? hardware : QString::fromLatin1(kTranscodeSoftwareEncoder);
  const QStringList args = transcodeArguments(stream, request, encoder);
  const bool ok = co_await runFfmpeg(args, onProgress);
  if (ok) co_return request.output;

  disableHwAccel();
  log("ffmpeg 剪辑失败 ", usesHardware ? "true" : "false");
  // What a failed run left behind is no video; only our own folder is ever cleaned.
  deleteFileByPath(request.output);
  // usesHardware was read before disableHwAccel(), so it still describes the run that failed. The
  // retry relies on that call having turned acceleration off; otherwise a failing file would be
  // tried again and again.
  if (!usesHardware) co_return std::nullopt;
  TranscodeRequest retry = std::move(request);
  // The retry drops the caller's frame rate for the request's default.
  retry.frameRate = TranscodeRequest().frameRate;
  std::optional<QString> out = co_await transcodeVideo(std::move(retry), std::move(onProgress));
  co_return out;
}
