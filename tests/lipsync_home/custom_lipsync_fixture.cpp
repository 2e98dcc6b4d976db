/*
 * Runs the real custom lip-sync page inside the test fixture and drives it as a user would.
 * openCustom pushes the page, replaces its trim step and waits until the configuration and the
 * cost check are answered. addVideo and addPicture then set the next picked file, click the box
 * and wait for a result or a refusal. They rely on the counters and message lists of the base
 * fixture, taking a reading before the click so that only new events end the wait.
 */
#include "tests/lipsync_home/custom_lipsync_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include "app/backend/dio_api.h"
#include "app/core/prefs.h"
#include "app/features/lipsync_dance/custom_lipsync_logic.h"
#include "app/features/lipsync_dance/custom_lipsync_page.h"
#include "app/features/lipsync_dance/upload_boxes.h"
#include "app/media/media_cache.h"
#include "app/media/media_convert.h"

void CustomLipSyncFixture::SetUp() {
  LipSyncHomeFixture::SetUp();
  // The software encoder from the start: no failed hardware run before it.
  prefs().setInt(QString::fromLatin1(kHwAccelKey), 2);
}

// A test may end with uploads still stalled, so accepting is restored before the base fixture is
// taken down.
void CustomLipSyncFixture::TearDown() {
  backend.setUploadMode(localbackend::LocalBackend::UploadMode::Accept);
  prefs().remove(QString::fromLatin1(kHwAccelKey));
  LipSyncHomeFixture::TearDown();
}

void CustomLipSyncFixture::addRoutes(RouteTable& table) {
  table.add("/aiVideoLipSyncCustom", [](const RouteArgs& a) -> Page* { return new CustomLipSyncPage(a); },
            Transition::none);
  table.add("/paintList",
            [this](const RouteArgs& a) -> Page* {
              opened.push_back({QStringLiteral("/paintList"), a});
              return new Page(a);
            },
            Transition::none);
}

// The name alone identifies a clip: if the file exists, the requested length and size are ignored,
// so different clips in one test need different names.
QString CustomLipSyncFixture::userClip(const QString& name, double seconds, int width, int height) {
  const QString path = dir.filePath(name);
  if (QFileInfo::exists(path)) return path;
  QProcess p;
  // The container is forced to MP4, so a clip named "clip.MOV" can be made without its extension
  // deciding the format.
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
          {"-v", "error", "-y", "-f", "lavfi", "-i",
           QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(seconds), "-f", "lavfi",
           "-i", QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
           "yuv420p", "-c:a", "aac", "-shortest", "-f", "mp4", path});
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return path;
}

CustomLipSyncPage* CustomLipSyncFixture::openCustom(const QString& from, const QVariant& renew) {
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(lipSyncModule(from)));
  if (renew.isValid()) args.insert(QStringLiteral("renew_data"), renew);
  const size_t configs = backend.requestCount("/tweetLipsSync/config");
  const size_t credits = backend.requestCount("/credits/check");
  router->toNamed(QStringLiteral("/aiVideoLipSyncCustom"), args);
  auto* page = top<CustomLipSyncPage>();
  if (!page) return nullptr;
  // The replacement is in place before any video can be picked. It answers from the start up to
  // trimLength and counts its calls, so tests can tell whether trimming was reached.
  page->logic()->trim = [this](LocalFile, TrimDuration, TrimDuration, TrimDuration)
      -> Task<std::optional<VideoTrimRange>> {
    ++trims;
    VideoTrimRange part;
    part.end = trimLength;
    co_return part;
  };
  // Both requests must be newer than the opening and finished. A failed configuration also ends
  // the wait, because configLoaded is set then too.
  EXPECT_TRUE(settleUntil([&] {
    return backend.requestCount("/tweetLipsSync/config") > configs && backend.requestCount("/credits/check") > credits &&
           DioApi::requestsUnderWay(QStringLiteral("/tweetLipsSync/config")) == 0 &&
           DioApi::requestsUnderWay(QStringLiteral("/credits/check")) == 0 && page->logic()->state.configLoaded;
  }));
  return page;
}

void CustomLipSyncFixture::addVideo(CustomLipSyncPage* page, const QString& clip) {
  const int before = picks;
  const int toastsBefore = int(toasts.size());
  nextPick = clip;
  page->videoBox()->addBox()->click();
  const CustomLipSyncState& s = page->logic()->state;
  // The box must be empty beforehand, since a path that is already set would satisfy the condition
  // early. A new toast counts as a refusal. The long limit leaves room for encoding.
  EXPECT_TRUE(settleUntil(
      [&] {
        return picks > before && !s.uploading.get() && !loadingUp &&
               (!s.pickedVideo.get().path.isEmpty() || int(toasts.size()) > toastsBefore);
      },
      60000));
}

void CustomLipSyncFixture::addPicture(CustomLipSyncPage* page, const QString& picture) {
  const int before = picks;
  const int warningsBefore = int(warnings.size());
  nextPick = picture;
  page->pictureBox()->addBox()->click();
  const CustomLipSyncState& s = page->logic()->state;
  // A refused picture is recognised by a new warning, where a refused video is recognised by a
  // toast.
  EXPECT_TRUE(settleUntil([&] {
    return picks > before && !loadingUp &&
           (!s.pickedImage.get().path.isEmpty() || int(warnings.size()) > warningsBefore);
  }));
}

QString CustomLipSyncFixture::customDir() const { return localMediaDir(); }

QStringList CustomLipSyncFixture::customFiles() const {
  return QDir(customDir()).entryList(QDir::Files, QDir::Name);
}
