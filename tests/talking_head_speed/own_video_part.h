#pragma once
// The video tab's preparation of a 10 s part of a 720p clip, shared by its timed test and its
// benchmark.

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <optional>

#include "app/features/talking_head/oral_create_video_logic.h"

// A 12 s 1280x720 clip at 30 fps with stereo sound at `path`; false when ffmpeg could not make it.
inline bool writeHdClip(const QString& path) {
  QProcess ffmpeg;
  ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=12", "-f", "lavfi",
                "-i", "sine=duration=12", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-shortest", path});
  return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// The tab's preparation (longest side 1280) of seconds 2 to 12 of `clip`; the video it hands
// on goes to `made`.
inline Task<> prepareOwnVideoPart(QString clip, std::optional<PickedVideo>* made) {
  auto tab = std::make_shared<OralCreateVideoLogic>();
  tab->state.pixel = MinMaxLimit(360, 1280);
  OwnVideoSettings s = tab->videoSettings();
  s.handOn = [made](PickedVideo v) -> Task<> {
    *made = v;
    co_return;
  };
  const VideoTrimRange part{std::chrono::seconds(2), std::chrono::seconds(12)};
  co_await ownvideo::processVideo(s, LocalFile::own(clip), std::chrono::milliseconds(12000), part);
}
