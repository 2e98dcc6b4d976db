// The video tab's preparation of a 10 s 720p part: the re-encoding to the tab's limits with
// mono sound and its upload to the in-process local back end, timed over three runs and
// reported (median and each run); nothing is asserted about the time.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/features/talking_head/oral_create_video_logic.h"
#include "app/media/temp_folder.h"
#include "tests/backend/local_backend.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

TEST(OralVideoPreparation, TenSecondsOf720p) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));
  localbackend::LocalBackend backend;
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  const QString clip = dir.filePath(QStringLiteral("hd.mp4"));
  QProcess ffmpeg;
  ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=12", "-f", "lavfi",
                "-i", "sine=duration=12", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-shortest", clip});
  ASSERT_TRUE(ffmpeg.waitForFinished(120000));
  ASSERT_EQ(ffmpeg.exitCode(), 0);

  std::vector<double> runs;
  for (int run = 0; run < 3; ++run) {
    auto tab = std::make_shared<OralCreateVideoLogic>();
    tab->state.pixel = MinMaxLimit(360, 1280);
    std::optional<PickedVideo> made;
    OwnVideoSettings s = tab->videoSettings();
    s.handOn = [&made](PickedVideo v) -> Task<> {
      made = v;
      co_return;
    };
    QElapsedTimer t;
    t.start();
    Task<> prepared = ownvideo::processVideo(s, LocalFile::own(clip), std::chrono::milliseconds(12000),
                                             VideoTrimRange{std::chrono::seconds(2), std::chrono::seconds(12)});
    ASSERT_TRUE(pumpUntil([&] { return prepared.isDone(); }, 180000));
    runs.push_back(double(t.elapsed()));
    ASSERT_TRUE(made.has_value()) << "prepared and uploaded";
  }
  std::vector<double> sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  std::printf("[ speed ] 10 s 720p part transcoded and uploaded: median %.0f ms (runs %.0f, %.0f, %.0f)\n", sorted[1],
              runs[0], runs[1], runs[2]);
  RecordProperty("median_ms", int(sorted[1]));
  testsupport::disconnectClient(backend);
}
