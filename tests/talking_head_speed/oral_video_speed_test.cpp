// The video tab's preparation of a 10 s 720p part: the re-encoding to the tab's limits with
// mono sound and its upload to the in-process local back end, prepared once, timed and
// reported; nothing is asserted about the time. app_speed_bench holds its median against a bare
// ffmpeg re-encoding.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <optional>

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

  std::optional<PickedVideo> made;
  QElapsedTimer t;
  t.start();
  Task<> prepared = prepareOwnVideoPart(clip, &made);
  ASSERT_TRUE(pumpUntil([&] { return prepared.isDone(); }, 180000));
  const qint64 ms = t.elapsed();
  ASSERT_TRUE(made.has_value()) << "prepared and uploaded";
  std::printf("[ speed ] 10 s 720p part transcoded and uploaded: %lld ms\n", static_cast<long long>(ms));
  RecordProperty("prepared_ms", int(ms));
  testsupport::disconnectClient(backend);
}
