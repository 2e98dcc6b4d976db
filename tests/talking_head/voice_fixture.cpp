/*
 * Runs the voice pages of the app in a test window, with a local server behind the client and
 * fakes for the recorder, the audio player and the clock. SetUp() registers the app's own page
 * builders on a router above an empty "/nav" page. openRoute() pushes one of them, waits in real
 * time until its loading has been logged, and returns the page. When a pushed route ends, its
 * value is added to `results`. Tests then find and tap widgets, moving fake time with step() or
 * waiting for the server with until().
 */
#include "tests/talking_head/voice_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/media/temp_folder.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "app/widgets/sheets/prompt_sheet.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "app/widgets/media/media_sheet_hooks.h"

namespace {
void flushVoiceDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

ModuleInfo VoiceFixture::voiceModule(const QString& type) {
  ModuleInfo m;
  m.type = type;
  m.from = QStringLiteral("aiVideoOralCreate");
  m.title = QStringLiteral("数字人口播");
  return m;
}

void VoiceFixture::SetUp() {
  installMediaSheetHooks();  // the flows' sheets and warnings are the app's own
  ASSERT_TRUE(dir.isValid());
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered();
  setDarkTheme(false);
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));
  recorder = std::make_unique<FakeRecordPlugin>();
  player = std::make_unique<FakeAudioPlugin>();
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  MiSheet::setWideLayoutQuery([] { return false; });
  setPromptSwitchPageFactory({});
  OverlayHost::install(window.get());
  OverlayLook look;
  look.toast = [this](const QString& text) -> QWidget* {
    toasts << text;
    return new QLabel(text);
  };
  look.loading = [this]() -> QWidget* {
    auto* w = new QWidget;
    ++loadingShown;
    // Counted when the widget is destroyed, so equal counts mean that no loading view is left. The
    // connection refers to this fixture, hence the window and its widgets go in TearDown(), while
    // the fixture still stands.
    QObject::connect(w, &QObject::destroyed, [this] { ++loadingGone; });
    return w;
  };
  setOverlayLook(look);
  RouteTable table;
  table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none);
  for (const char* name : {"/aiVideoOralRecord", "/aiVideoOralRemake", "/aiVideoOralSystem", "/aiVideoOralHistory",
                           "/aiVideoOralGuidVideo", "/aiVideoOralGuidImage", "/aiVideoOralCreate"})
    table.add(QString::fromLatin1(name), appRoutes().find(QString::fromLatin1(name))->build, Transition::none);
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/nav"));
  window->show();
  step(100);
}

void VoiceFixture::TearDown() {
  // Pages go before the window, and both before the fake player, the recorder and the client they
  // may still be using.
  router.reset();
  flushVoiceDeletes();
  window.reset();
  flushVoiceDeletes();
  setRouter(nullptr);
  setOverlayLook({});
  setPromptSwitchPageFactory({});
  MiSheet::setWideLayoutQuery({});
  player.reset();
  recorder.reset();
  testsupport::disconnectClient(backend);
  setAppTempDir(QString());
  ModalTracker::instance().reset();
  clock.reset();
}

QWidget* VoiceFixture::openRoute(const QString& route, const ModuleInfo& module) {
  // Capturing starts before the navigation, so the line that ends the loading cannot be missed.
  LogCapture logs;
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  auto* self = this;
  // This coroutine waits until the route is popped, long after openRoute() has returned. It
  // therefore captures nothing and takes its values as parameters, which are copied into its
  // frame; captures would be gone with the temporary lambda.
  [](VoiceFixture* f, QString r, RouteArgs a) -> Task<> {
    const QVariant v = co_await f->router->toNamed(r, a);
    f->results << v;
  }(self, route, args);
  Page* page = nullptr;
  const bool loaded = until([&] {
    // Searched anew each time, so no pointer to a page deleted in the meantime is kept. The last
    // match wins, and pages already disposed are passed over.
    page = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* p = dynamic_cast<Page*>(w); p && !p->isDisposed() && p->objectName().startsWith("oral_")) page = p;
    return page && logs.contains(QStringLiteral(" logic 请求结束: "));
  });
  // Null tells the caller that the page or its log line did not come within the limit.
  if (!loaded) return nullptr;
  step(100);
  return page;
}

bool VoiceFixture::until(const std::function<bool()>& done, int limitMs) {
  // The deletions are handed in as a function, to be carried out during the wait.
  return testsupport::settleInRealTime(*clock, done, limitMs, flushVoiceDeletes);
}

void VoiceFixture::step(qint64 ms) {
  const qint64 end = clock->nowMs() + ms;
  while (clock->nowMs() < end) {
    // The last frame is shortened so that time ends exactly `ms` later.
    clock->advance(std::min<qint64>(Clock::kFrameMs, end - clock->nowMs()));
    QCoreApplication::processEvents();
    flushVoiceDeletes();
  }
  QCoreApplication::processEvents();
}

QWidget* VoiceFixture::find(const QString& name) const {
  QWidget* last = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>(name))
    if (w->isVisibleTo(window.get())) last = w;
  return last;
}

void VoiceFixture::tap(QWidget* w) {
  ASSERT_TRUE(w);
  const QPoint centre = w->mapTo(window.get(), w->rect().center());
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, centre);
  QCoreApplication::processEvents();
}

QString VoiceFixture::writeTake(const QString& name) {
  QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
  const QString path = dir.filePath(QStringLiteral("tmp/") + name);
  QFile f(path);
  // Enough for a file that exists and has content, but not a playable WAV. The path is returned
  // even when the file could not be opened.
  if (f.open(QIODevice::WriteOnly)) f.write(QByteArray("RIFF....WAVEfmt take bytes"));
  return path;
}
