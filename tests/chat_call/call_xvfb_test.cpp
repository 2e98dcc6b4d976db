// The call page on a real X display against the standalone local back end (run by
// call_xvfb.sh with the xcb platform): the scripted speech channel rings the call out, welcomes,
// hears one question and speaks the streamed answer. It saves the screen while ringing and
// while talking, and prints the probe values the script checks beside the pictures.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>

#include "app/backend/api_result.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/chat/azure_speech_channel.h"
#include "app/features/chat/call_ai_logic.h"
#include "app/features/chat/call_ai_page.h"
#include "app/media/media_source.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/splash_logic.h"
#include "app/widgets/effects/pulse_rings.h"
#include "tests/chat_call/call_fakes.h"
#include "tests/support/pump.h"

namespace {

using callfake::FakeSpeech;

// Takes a call page through one exchange and photographs it twice. The device is signed in first,
// then a window and router are built and the call page is opened over a plain one. From there the
// fakes set the pace: the end of the ring stops the ringing state, the end of the held speech lets
// the recognizer start, and one recognized sentence brings the answer. Each step waits for the
// state left by the one before, because an event sent early would reach a page not yet ready for
// it. The fakes share one journal, which also tells the test when listening begins.
TEST(CallXvfb, RingingThenTalking) {
  const QString shots = qEnvironmentVariable("CALL_XSHOT_DIR");
  const QByteArray base = qgetenv("CALL_BACKEND_BASE");
  if (shots.isEmpty() || base.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X display and the standalone back end (call_xvfb.sh)";
  QDir().mkpath(shots);
  setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  // The reload comes after the variable is set, so that it can pick up the script's address.
  qputenv("TAVRIN_API_BASE", base);
  reloadBackendSettings();
  ASSERT_TRUE(backendSettings().isComplete());
  // Cleared before AppLogic is registered and the model setting is written; done later, it would
  // wipe both.
  registry().clear();
  prefs().clear();
  DioApi::instance(true);
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("secure_storage"),
      [](const QString&, const QVariant&, tavrin::MethodResult result) { result(tavrin::ChannelReply::success()); });
  // The standalone back end checks tokens: log the device in as the start-up does.
  std::shared_ptr<AppLogic> app = AppLogic::ensureRegistered();
  ASSERT_TRUE(app->installSigningMaterial(backendSettings()));
  const ApiResult login = waitFor(std::make_shared<SplashLogic>(app)->fetchToken());
  ASSERT_TRUE(login.success) << login.message.toStdString();
  callfake::Journal journal;
  FakeSpeech speech{journal};
  callfake::FakeAudio audio{journal};
  callfake::FakeScreen screen{journal};
  SpeechConfig config;
  config.text_to_speech_platform = QStringLiteral("azure");
  config.key = QStringLiteral("XvfbSpeechKey0123456789");
  config.region = QStringLiteral("eastasia");
  config.male_voice_name = QStringLiteral("zh-CN-YunxiNeural");
  app->state.speechConfig = config;
  prefs().setText(QStringLiteral("CHAT_SETTING_MODEL"),
                  QStringLiteral("[{\"model_id\":\"1\",\"name\":\"Tavrin\",\"sort\":0}]"));

  QWidget window;
  window.setWindowTitle(QStringLiteral("Tavrin call"));
  window.setGeometry(0, 0, 1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  // Installed before the "/callAI" builder is copied into the local table below.
  installCallAIPage();
  RouteTable table;
  table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none)
      .add("/callAI", appRoutes().find("/callAI")->build, Transition::none);
  Router router(&window, std::move(table));
  setRouter(&router);
  router.toNamed(QStringLiteral("/nav"));
  window.show();
  router.toNamed(QStringLiteral("/callAI"));
  CallAIPage* page = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    for (QWidget* w : window.findChildren<QWidget*>())
      if (auto* p = dynamic_cast<CallAIPage*>(w); p && !p->isDisposed()) page = p;
    return page != nullptr;
  }));
  auto save = [&](const QString& name) {
    // The wait lets pending frames reach the display and adds to the caller's own: the ringing
    // picture is taken 1200 + 400 = 1600 ms after the page is found.
    pumpFor(400);
    // Window id 0 grabs from the whole screen, so the picture holds what is really visible in the
    // window's rectangle.
    const QPixmap shot = window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
    EXPECT_TRUE(shot.save(shots + u'/' + name + QStringLiteral(".png")));
    // In window coordinates, which match the picture because the grab starts at the window's
    // corner. Without rings the probe prints zeros.
    const QPoint logo = page->rings() ? page->rings()->mapTo(&window, page->rings()->rect().center()) : QPoint();
    const int ringRadius = page->rings() ? page->rings()->width() / 2 : 0;
    printf("CALL_PROBE %s label=%s calling=%d rings=%d cx=%d cy=%d r=%d opacity=%.2f\n", qPrintable(name),
           qPrintable(page->hangUpLabel()->text()), page->callingText()->isVisible() ? 1 : 0,
           page->rings() ? 1 : 0, logo.x(), logo.y(), ringRadius,
           page->rings() ? page->rings()->ringOpacity(0) : 0.0);
    fflush(stdout);
  };
  pumpFor(1200);
  save(QStringLiteral("call-ringing"));

  // Set before the ring ends, so that speech lasts until finishSpeaking(). It stays set, which
  // keeps the answer being spoken while the second picture is taken.
  speech.holdSpeech = true;
  audio.ringOut();
  ASSERT_TRUE(pumpUntil([&] { return !page->logic()->state.ringing.get(); }));
  speech.finishSpeaking();
  ASSERT_TRUE(pumpUntil([&] { return !journal.of(QStringLiteral("recognizerStart")).empty(); }));
  FakeSpeech::recognized(QStringLiteral("今天适合做什么？"), true);
  ASSERT_TRUE(pumpUntil([&] { return page->shownEntries().size() >= 3 && !page->logic()->state.spokenText.isEmpty(); }, 15000));
  pumpFor(1300);
  save(QStringLiteral("call-talking"));
  page->hangUp();
  pumpUntil([&] { return !registry().isRegistered<CallAILogic>(); }, 5000);
  // The router is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  setRouter(nullptr);
  AzureSpeechChannel::resetParameters();
  setAssetsDirForTests(QString());
}

}  // namespace
