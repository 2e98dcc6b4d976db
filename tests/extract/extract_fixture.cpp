/*
 * Surrounds each test with replaceable app globals: clock, temporary folder, privacy answer,
 * overlay look and file selector. SetUp installs the clock before anything else and connects the
 * client before the window exists; TearDown takes things back so that no global keeps a pointer or
 * a lambda into a finished fixture. Toasts, warnings and file picks pass through lambdas that read
 * or fill the fixture's members, which is how tests steer and observe the app. Time moves only
 * through the settle helpers or a direct advance of the clock.
 */
#include "tests/extract/extract_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtWidgets/QLabel>

#include "tavrin/channels.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/units.h"
#include "app/media/temp_folder.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

// Delivers pending deleteLater() calls explicitly, because processEvents() called outside a
// running event loop does not promise to.
void flushExtractDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

ModuleInfo extractModule(const QString& type) {
  ModuleInfo m;
  m.type = type;
  m.title = type.endsWith(QLatin1String("shipin")) ? QStringLiteral("视频转文案") : QStringLiteral("链接转文案");
  return m;
}

void ExtractFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  setAppClock(clock.get());
  // A failed ASSERT here leaves SetUp early and skips the test body, but TearDown still runs, so
  // it has to cope with a half-built fixture.
  ASSERT_TRUE(root.isValid());
  tempDir = root.filePath(QStringLiteral("tmp"));
  QDir().mkpath(tempDir);
  setAppTempDir(tempDir);
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered();
  setDarkTheme(false);
  setAiPrivacyAsker([]() -> Task<bool> { co_return true; });
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  OverlayHost::install(window.get());
  OverlayLook look;
  look.toast = [this](const QString& text) -> QWidget* {
    toasts.append(text);
    return new QLabel(text);
  };
  look.busyIndicator = [] {
    auto* w = new QWidget;
    // busyShown() recognises the indicator by this name.
    w->setObjectName(QStringLiteral("extract_test_busy"));
    return w;
  };
  setOverlayLook(look);
  warningMessage().observe(window.get(), [this] { warnings.append(warningMessage().get()); });
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "file_selector", [this](const QString&, const QVariant&, tavrin::MethodResult result) {
        // `pickAnswer` is read when the request comes, so a test can change it between two picks.
        // A null value stands for a cancelled dialog.
        result(pickAnswer.isEmpty() ? tavrin::ChannelReply::success(QVariant()) : tavrin::ChannelReply::success(pickAnswer));
      });
  window->show();
  settle(50);
}

// Overlays close while their look and window still exist, and the app lets go of the clock before
// the clock is destroyed.
void ExtractFixture::TearDown() {
  tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
  flushExtractDeletes();
  closeAllOverlays();
  setOverlayLook({});
  window.reset();
  flushExtractDeletes();
  setAiPrivacyAsker({});
  testsupport::disconnectClient(backend);
  ModalTracker::instance().reset();
  setAppTempDir(QString());
  setAppClock(nullptr);
  clock.reset();
}

// Moves in whole frames, so the clock may pass `ms` by part of a frame; 0 moves nothing but still
// runs the pending deletes.
void ExtractFixture::settle(int ms) {
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    clock->advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
  }
  flushExtractDeletes();
}

bool ExtractFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  return testsupport::settleInRealTime(*clock, done, limitMs);
}

bool ExtractFixture::pumpTill(const std::function<bool()>& done, int limitMs) { return pumpUntil(done, limitMs); }

int ExtractFixture::busyShown() const {
  int n = 0;
  if (OverlayHost* host = overlayHost())
    for (const Overlay& o : host->openOverlays())
      if (o.content() && o.content()->objectName() == QLatin1String("extract_test_busy")) ++n;
  return n;
}

int ExtractFixture::modalsOpen() const { return ModalTracker::instance().count(); }

QString ExtractFixture::tempPath(const QString& name) const { return QDir(tempDir).filePath(name); }

// Needs ffmpeg on the PATH. At 5 frames a second a clip of 1.0 s has about five 64 x 48 pictures.
// A failure is reported but the path is returned all the same.
QString ExtractFixture::makeClip(const QString& name, double seconds, const QString& dir) {
  const QString path = QDir(dir.isEmpty() ? tempDir : dir).filePath(name);
  QProcess ff;
  ff.start(QStringLiteral("ffmpeg"),
           {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x48:rate=5:duration=%1").arg(seconds),
            "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
  ff.waitForFinished(60000);
  EXPECT_EQ(ff.exitCode(), 0) << ff.readAllStandardError().toStdString();
  return path;
}
