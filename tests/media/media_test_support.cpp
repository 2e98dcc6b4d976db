/*
 * Implements the shared fixtures: hooks that record what the app would have shown, a private
 * folder tree per test, and generated media. TempFolderTest points the app's temporary folder into
 * its own root and installs the recorder on the way in, then undoes both on the way out. The media
 * helpers run ffmpeg as a child process and report failures through gtest.
 */
#include "tests/media/media_test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtGui/QImage>

#include "app/backend/backend_hooks.h"
#include "app/media/file_cache_manager.h"
#include "app/media/temp_folder.h"

// Both hook sets are reset first so that nothing set by an earlier test remains. The lambdas
// capture this, so the recorder must stay alive and in place until uninstall().
void OverlayRecorder::install() {
  resetBackendHooks();
  BackendHooks& h = backendHooks();
  h.showToast = [this](const QString& t, int, QPointF) { toasts.append(t); };
  h.showBusyIndicator = [this] { ++busyShown; };
  h.dismissBusyIndicator = [this] { ++busyDismissed; };
  resetMediaHooks();
  mediaHooks().showWarningDialog = [this](const QString& m) { warnings.append(m); };
  mediaHooks().showConfirmDialog = [this](const ConfirmDialogRequest& r) { confirms.append(r); };
}

// Static because it clears the global hooks regardless of which recorder set them.
void OverlayRecorder::uninstall() {
  resetBackendHooks();
  resetMediaHooks();
}

void TempFolderTest::SetUp() {
  ASSERT_TRUE(root.isValid());
  tempDir = root.filePath(QStringLiteral("tmp"));
  outsideDir = root.filePath(QStringLiteral("outside"));
  // Only the outside folder is created here; the app's temporary folder is merely named.
  QDir().mkpath(outsideDir);
  setAppTempDir(tempDir);
  overlays.install();
}

void TempFolderTest::TearDown() {
  OverlayRecorder::uninstall();
  // The next test's folder is a new one; the cache manager reloads its index there.
  setAppTempDir(QString());
}

void makeMedia(const QStringList& args) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
          QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
  // Also fails when ffmpeg is not found, since a process that never started cannot finish. The
  // limit is one minute.
  ASSERT_TRUE(p.waitForFinished(60000)) << "ffmpeg did not finish";
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

QString makeVideo(const QString& path, int width, int height, double seconds, bool audio) {
  QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(seconds)};
  if (audio)
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
  // Odd sizes need an encoder that takes them: yuv444p keeps every width and height.
  args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
       << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
       << ((width % 2 || height % 2) ? QStringLiteral("yuv444p") : QStringLiteral("yuv420p"));
  if (audio) args << QStringLiteral("-c:a") << QStringLiteral("aac");
  args << path;
  // An assertion inside makeMedia leaves only that function, so the path is returned even after a
  // failure, with the test already marked as failed.
  makeMedia(args);
  return path;
}

QByteArray pngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}
