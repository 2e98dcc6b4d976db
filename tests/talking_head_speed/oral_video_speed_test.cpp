// The video tab's preparation of a 10 s 720p part: the re-encoding to the tab's limits with
// mono sound and its upload to the in-process local back end, timed over three runs and
// reported (median and each run); nothing is asserted about the time.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/media/temp_folder.h"
#include "tests/backend/local_backend.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "tests/talking_head_speed/own_video_part.h"

TEST(OralVideoPreparation, TenSecondsOf720p) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));
  localbackend::LocalBackend backend;
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  const QString clip = dir.filePath(QStringLiteral("hd.mp4"));
  ASSERT_TRUE(writeHdClip(clip));

  std::vector<double> runs;
  for (int run = 0; run < 3; ++run) {
    std::optional<PickedVideo> made;
    QElapsedTimer t;
    t.start();
    Task<> prepared = prepareOwnVideoPart(clip, &made);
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
