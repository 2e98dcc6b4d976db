/*
 * Turns ffprobe's stream facts into a picked video and reads its duration back in milliseconds,
 * with 0 standing for whatever could not be read.
 */
#include "app/features/extract/extract_video_probe.h"

#include <chrono>
#include <cmath>

#include "app/media/ffprobe.h"

Task<PickedVideo> probeExtractVideo(QString path) {
  const std::optional<ProbeStream> stream = co_await probeVideoStream(path);
  double seconds = 0;
  PickedVideo video;
  video.path = path;
  if (stream) {
    // ffprobe writes "duration" as text; a number is taken too, anything else is 0.
    const QJsonValue d = stream->valueOf(QStringLiteral("duration"));
    if (d.isString()) seconds = d.toString().toDouble();
    else if (d.isDouble()) seconds = d.toDouble();
    // Text such as "inf" or "nan" parses to a non-finite number, and converting that to an integer
    // below would be undefined.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    video.video_width = stream->width().value_or(0);
    video.video_height = stream->height().value_or(0);
  }
  // Cut down to whole milliseconds first: "12.3456" becomes 12345 ms and is stored as 12,345,000
  // microseconds.
  const qint64 ms = qint64(std::floor(seconds * 1000));
  video.duration = std::chrono::microseconds(ms * 1000);
  co_return video;
}

qint64 extractDurationMs(const PickedVideo& video) {
  if (!video.duration) return 0;
  return qint64(video.duration->count() / 1000);
}
