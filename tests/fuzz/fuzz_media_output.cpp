// What ffprobe and ffmpeg print: ffprobe's JSON answer read into streams and everything the
// re-encoding takes from a stream (sides, rotation, bit rate, frame rate, the arguments), and
// ffmpeg's "-progress -" output in reads cut anywhere.
//
// Input: a mode byte (even: ffprobe's answer, odd: ffmpeg's progress in pieces, each led by
// its length), then the output.

#include <QtCore/QJsonObject>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/media/ffmpeg_runner.h"
#include "app/media/ffprobe.h"
#include "app/media/media_convert.h"
#include "app/media/video_transcode.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void readProbeAnswer(const QByteArray& answer) {
  (void)firstVideoStream(answer);
  const auto streams = probeStreams(answer);
  if (!streams) return;
  for (const ProbeStream& s : *streams) {
    (void)s.width();
    (void)s.height();
    (void)s.numberValue(QStringLiteral("duration"));
    const QSize shown = shownSize(s, 1280);
    (void)streamRotation(s);
    const QSize scaled = transcodeScale(shown, 1280);
    fuzz::require(scaled.width() >= 0 && scaled.height() >= 0, "a negative scale");
    (void)parseBitRate(s.bitRate() ? QVariant(*s.bitRate()) : QVariant());
    const double rate = parseFrameRate(s.frameRateText());
    const double target = targetFrameRate(rate, 15, 30);
    (void)frameRateArgument(target > 0 ? target : 30);
    TranscodeRequest request;
    request.input = QStringLiteral("/in.mp4");
    request.output = QStringLiteral("/out.mp4");
    request.bitRate = s.bitRate().value_or(QString());
    request.longestSide = 1280;
    (void)transcodeArguments(s, request, QStringLiteral("libx264"));
  }
}

void readProgress(fuzz::Input& in) {
  QByteArray whole;
  QList<double> reported;
  FfmpegProgressReader reader([&](const FfmpegProgress& p) { reported.append(p.ms); });
  while (!in.atEnd()) {
    const QByteArray piece = in.piece(48);
    whole += piece;
    reader.feed(piece);
  }
  reader.finish();
  (void)parseProgressLines(QString::fromUtf8(whole));
  (void)progressOfBlock(QString::fromUtf8(whole));
  for (double ms : reported) (void)transcodeProgress(ms, 10'000);
}

}  // namespace

TAVRIN_FUZZ_STARTS_QT(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Input in(bytes, size);
  if (in.byte() % 2 == 0)
    readProbeAnswer(in.rest());
  else
    readProgress(in);
  return 0;
}
