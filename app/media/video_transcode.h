#pragma once
// The studio's one re-encoding of a video: a part of the source, its longest side capped, its
// frame rate and bit rate held to a feature's limits, with the hardware encoder first (while
// the stored switch allows it) and the software encoder after a failed hardware run.
//
//   std::optional<QString> out = co_await transcodeVideo(
//       picked.path(), "800000", range.end - range.start, 2048, outPath,
//       [](const FfmpegProgress& p) { ... p.ms ... }, range.start);

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <chrono>
#include <optional>

#include "app/core/task.h"
#include "app/media/ffmpeg_runner.h"

class ProbeStream;

struct TranscodeRequest {
  QString input;
  QString bitRate;                          // bits per second, decimal text ("800000")
  std::chrono::microseconds length{0};      // 0: up to the end
  int longestSide = 0;
  QString output;
  std::chrono::microseconds start{0};       // 0: the beginning
  QStringList extraArguments;               // before the output path
  double frameRate = 30;                    // 0 or less: the source's own rate
};

// The rotation of the first side-data entry that holds an integer one, else 0.
int streamRotation(const ProbeStream& stream);
// The sides the stream is shown with: width and height crosswise for a quarter turn; a side
// that is missing (or not above 0) is taken as `longestSide`.
QSize shownSize(const ProbeStream& stream, int longestSide);
// The scale filter's size for a source shown as `source`: the longer side capped at
// `longestSide` and made even (rounded down, never enlarged), the other side the smallest
// even number not below its exact proportion.
QSize transcodeScale(QSize source, int longestSide);
// A frame rate as ffmpeg gets it: 30 gives "30.0", 29.97 gives "29.97".
QString frameRateArgument(double rate);

// The rate a source of `sourceRate` fps is re-encoded at: `maxFps` when it is known and
// outside min..max, else -1 (the source's own rate).
double targetFrameRate(double sourceRate, int minFps, int maxFps);

// The arguments of one run (without runFfmpeg's "-progress" "-"), paths in double quotes.
QStringList transcodeArguments(const ProbeStream& stream, const TranscodeRequest& request,
                               const QString& encoder);

// Probes the input, runs ffmpeg and answers the output path, or nothing when it failed. A
// failed run stores the hardware-off mark; a failed hardware run is retried once with the
// software encoder at the default 30 fps. A failed output inside the app's temporary folder
// is removed.
Task<std::optional<QString>> transcodeVideo(TranscodeRequest request, FfmpegProgressFn onProgress = {});
