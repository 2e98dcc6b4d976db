// The engine behind the C interface: loading the application library, the entry point's
// first turn, the plugin registrars, top-level delegates, release, monitors and textures.

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QWidget>

#include <optional>

#include "runner_test_support.h"
#include "tavrin/channels.h"
#include "tavrin/engine_project.h"
#include "tavrin/texture_registry.h"
#include "tavrin/view_controller.h"
#include "tavrin/window_proc_delegate.h"

namespace {

using tavrin::ChannelRegistry;
using tavrin::ChannelReply;

std::wstring wide(const char* s) { return QString::fromUtf8(s).toStdWString(); }

// What the fake application's entry point reported, if it ran.
struct AppReport {
  // Stays unset until the entry point calls the "fake_app" channel, so a test can tell an
  // application that never ran from one that reported empty values.
  std::optional<QVariantMap> report;
  AppReport() {
    // The handler captures this, so the report has to outlive it. Tests declare it before the
    // controller, whose release empties the registry while the report still exists.
    ChannelRegistry::instance().setMethodHandler(
        QStringLiteral("fake_app"),
        [this](const QString&, const QVariant& args, tavrin::MethodResult result) {
          report = args.toMap();
          result(ChannelReply::success());
        });
  }
};

// Most callers pass a path that does not exist, such as "/none", when they need a controller and
// its view but no application.
tavrin::EngineProject projectFor(const char* appLibrary, std::vector<std::string> args = {}) {
  tavrin::EngineProject project(L"data");
  project.setAppLibraryPath(wide(appLibrary));
  project.setEntryPointArguments(std::move(args));
  return project;
}

class EngineTest : public RunnerTest {
 protected:
  // The registry is one instance for the whole process, so handlers left behind would answer calls
  // made by the next test.
  void TearDown() override {
    ChannelRegistry::instance().clear();
    RunnerTest::TearDown();
  }
};

TEST_F(EngineTest, EntryPointRunsOnTheFirstLoopTurnAfterPluginsWithTheArguments) {
  AppReport app;
  // The non-ASCII argument checks that the UTF-8 bytes survive the trip, and the empty one that it
  // is neither dropped nor moved.
  tavrin::ViewController controller(800, 600,
                                    projectFor(RUNNER_FAKE_APP, {"--one", "\xe4\xba\x8c", ""}));
  ASSERT_NE(controller.engine(), nullptr);
  // The report's handler was registered before the controller was built, so a run inside the
  // constructor would already show here.
  EXPECT_FALSE(app.report) << "ran before the message loop";
  // What registerPlugins does right after the controller exists.
  ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("probe"), [](const QString&, const QVariant&, tavrin::MethodResult r) {
        r(ChannelReply::success());
      });

  // One pass is enough for the queued start. The fake application looks up "probe" while it runs,
  // so probeRegistered can be true only if the start came after the registration above.
  QCoreApplication::processEvents();

  ASSERT_TRUE(app.report);
  EXPECT_EQ(app.report->value("args").toStringList(),
            QStringList({"--one", QString::fromUtf8("\xe4\xba\x8c"), ""}));
  // The application reads argv[argc], which has to be a null pointer as in a C main.
  EXPECT_TRUE(app.report->value("argvTerminated").toBool());
  EXPECT_TRUE(app.report->value("probeRegistered").toBool());
  EXPECT_EQ(app.report->value("view").value<quintptr>(),
            reinterpret_cast<quintptr>(controller.viewNativeWindow()));
  // A static initialiser in the library records the thread that loaded it. Without a preload that
  // is the thread that then calls the entry point.
  EXPECT_TRUE(app.report->value("loadedOnEntryThread").toBool());
}

TEST_F(EngineTest, APreloadedLibraryIsTheOneTheEngineStartsOnItsFirstLoopTurn) {
  AppReport app;
  // The preload has to come before the controller and name the same path as the project. Static
  // initialisers run once per load, so a library already loaded earlier in the process would still
  // report the thread of that first load.
  TavrinEnginePreloadAppLibrary(wide(RUNNER_PRELOADED_APP).c_str());
  tavrin::ViewController controller(800, 600, projectFor(RUNNER_PRELOADED_APP, {"--preloaded"}));
  EXPECT_FALSE(app.report) << "ran before the message loop";

  QCoreApplication::processEvents();

  ASSERT_TRUE(app.report);
  // False means that the library's static initialisers ran on a thread other than the one that
  // called the entry point.
  EXPECT_FALSE(app.report->value("loadedOnEntryThread").toBool()) << "loaded on the preload's thread";
  EXPECT_EQ(app.report->value("args").toStringList(), QStringList{"--preloaded"});
}

TEST_F(EngineTest, MissingLibraryOrEntryPointIsOneErrorLineAndAPlainView) {
  struct Case {
    const char* name;
    const char* library;
    const char* fragment;
  };
  const Case cases[] = {
      {"no library", "/nonexistent/data/app.so", "Engine app library missing: /nonexistent/data/app.so"},
      {"no entry point", RUNNER_FAKE_APP_WITHOUT_ENTRY, "Engine entry point TavrinAppMain missing"},
  };
  for (const Case& c : cases) {
    // Capturing starts before the controller exists, so output from its constructor and from the
    // first loop turn both count toward the single line.
    StderrCapture err;
    tavrin::ViewController controller(400, 300, projectFor(c.library));
    QCoreApplication::processEvents();
    const std::string text = err.text();
    EXPECT_NE(text.find(c.fragment), std::string::npos) << c.name << ": " << text;
    // Counting line ends catches a repeated message, and also any other output that reaches stderr
    // during the start.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name << ": " << text;
    // A failed load leaves the controller usable: the engine and the view are both there, only
    // without an application.
    EXPECT_NE(controller.engine(), nullptr) << c.name;
    EXPECT_NE(controller.viewNativeWindow(), nullptr) << c.name;
  }
}

TEST_F(EngineTest, RelativeAppPathCountsFromTheProgramFolder) {
  StderrCapture err;
  // No library path is set here, so the default below the "data" folder applies. The test reads
  // the resolved path out of the missing-library message and therefore needs that file to be
  // absent.
  tavrin::ViewController controller(400, 300, tavrin::EngineProject(L"data"));
  QCoreApplication::processEvents();
  const std::string expected =
      (QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.so")).toStdString();
  EXPECT_NE(err.text().find(expected), std::string::npos) << err.text();
}

TEST_F(EngineTest, ReleaseBeforeTheFirstTurnNeverRunsTheEntryPoint) {
  AppReport app;
  {
    // The controller is created and destroyed without any event processing in between, so its
    // start is still pending when the release happens.
    tavrin::ViewController controller(400, 300, projectFor(RUNNER_FAKE_APP));
  }
  AppReport again;  // the release cleared the registry
  // A start that survived the release would run in this pass and reach the new handler. The first
  // report could not show it, since its handler is gone.
  QCoreApplication::processEvents();
  EXPECT_FALSE(again.report);
}

TEST_F(EngineTest, ReleaseDestroysTheViewAndDropsPluginHandlers) {
  auto controller = std::make_unique<tavrin::ViewController>(400, 300, projectFor("/none"));
  // The QPointer becomes null when the widget is deleted, which makes it possible to ask about the
  // view after the controller has gone.
  QPointer<QWidget> view(static_cast<QWidget*>(controller->viewNativeWindow()));
  ASSERT_TRUE(view);
  ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("plugin"), [](const QString&, const QVariant&, tavrin::MethodResult r) {
        r(ChannelReply::success());
      });

  controller.reset();

  // No events are processed after the reset, so the view must be deleted during the release itself
  // and not by a deferred delete.
  EXPECT_FALSE(view);
  EXPECT_FALSE(ChannelRegistry::instance().hasMethodHandler(QStringLiteral("plugin")));
  // The release ends the engine but must leave the application object alone, as later tests in
  // this process still use it.
  EXPECT_NE(QCoreApplication::instance(), nullptr);
}

TEST_F(EngineTest, RegistrarsAreNamedAndOfferTopLevelDelegates) {
  tavrin::ViewController controller(400, 300, projectFor("/none"));
  const TavrinPluginRegistrarRef ref =
      TavrinEngineGetPluginRegistrar(controller.engine(), "window_manager");
  ASSERT_NE(ref, nullptr);
  // Asking again with the same name returns the same registrar instead of making a second one.
  EXPECT_EQ(TavrinEngineGetPluginRegistrar(controller.engine(), "window_manager"), ref);
  tavrin::PluginRegistrar* registrar = tavrin::PluginRegistrar::fromRef(ref);
  EXPECT_EQ(registrar->name(), QStringLiteral("window_manager"));
  EXPECT_EQ(static_cast<void*>(registrar->view()), controller.viewNativeWindow());
  EXPECT_EQ(&registrar->textures(), &tavrin::TextureRegistry::instance());

  // A delegate that returns a value has handled the message and that value is the result; nullopt
  // passes the message on. Here WM_USER + 1 gives 42 and WM_USER + 2 falls through.
  const int id = tavrin::registerTopLevelWindowProcDelegate(
      *registrar, [](void*, uint32_t message, uintptr_t, intptr_t) -> std::optional<intptr_t> {
        if (message == WM_USER + 1) return 42;
        return std::nullopt;
      });
  ASSERT_NE(id, 0);
  EXPECT_EQ(controller.handleTopLevelWindowProc(nullptr, WM_USER + 1, 0, 0), 42);
  EXPECT_EQ(controller.handleTopLevelWindowProc(nullptr, WM_USER + 2, 0, 0), std::nullopt);
  tavrin::unregisterTopLevelWindowProcDelegate(*registrar, id);
  // The message that gave 42 before now finds no delegate, which shows that the id removed the
  // right one.
  EXPECT_EQ(controller.handleTopLevelWindowProc(nullptr, WM_USER + 1, 0, 0), std::nullopt);
}

TEST_F(EngineTest, ADeferredPluginLoadsOnceWhenOneOfItsChannelsIsFirstUsed) {
  tavrin::ViewController controller(400, 300, projectFor("/none"));
  QCoreApplication::processEvents();
  // No count is passed along, so the list of channel names has to end with a null pointer.
  const char* const channels[] = {"deferred_probe", "deferred_probe/events", nullptr};
  TavrinEngineRegisterDeferredPlugin(controller.engine(), "deferred_probe", RUNNER_DEFERRED_PLUGIN,
                                     "DeferredProbePluginRegisterWithRegistrar", channels);
  ChannelRegistry& registry = ChannelRegistry::instance();
  EXPECT_FALSE(registry.hasMethodHandler(QStringLiteral("deferred_probe")));  // not loaded yet

  // A listen loads it as a call does.
  std::vector<tavrin::EventMessage> events;
  registry.listen(QStringLiteral("deferred_probe/events"), {},
                  [&](const tavrin::EventMessage& m) { events.push_back(m); });
  // No events are processed between the listen and this check, so the library must be loaded,
  // registered and sending its event before listen returns.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, tavrin::EventMessage::Data);
  EXPECT_EQ(events[0].value.toString(), QStringLiteral("listening"));

  std::optional<ChannelReply> reply;
  registry.invoke(QStringLiteral("deferred_probe"), QStringLiteral("ping"), {},
                  [&](ChannelReply r) { reply = std::move(r); });
  ASSERT_TRUE(reply && reply->ok);
  const QVariantMap answer = reply->value.toMap();
  EXPECT_EQ(answer.value(QStringLiteral("registrar")).toString(), QStringLiteral("deferred_probe"));
  // The plugin raises its counter on each registration call. The listen caused the first one, so 1
  // here shows that the method call reused the loaded plugin.
  EXPECT_EQ(answer.value(QStringLiteral("registrations")).toInt(), 1);
  // Channels of no plugin stay unanswered, and do not load it again.
  reply.reset();
  registry.invoke(QStringLiteral("nobody"), QStringLiteral("ping"), {}, [&](ChannelReply r) { reply = std::move(r); });
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->isNotImplemented());
}

TEST_F(EngineTest, ADeferredPluginThatCannotLoadIsOneErrorLineAndNotImplemented) {
  struct Case {
    const char* name;
    const char* library;
    const char* function;
    const char* fragment;
  };
  const Case cases[] = {
      {"no library", "/nonexistent/lib/libtavrin_plugin_gone.so", "GonePluginRegisterWithRegistrar",
       "Engine plugin gone failed to load"},
      {"no registration function", RUNNER_DEFERRED_PLUGIN, "GonePluginRegisterWithRegistrar",
       "Engine plugin gone has no GonePluginRegisterWithRegistrar"},
  };
  for (const Case& c : cases) {
    tavrin::ViewController controller(400, 300, projectFor("/none"));
    QCoreApplication::processEvents();
    const char* const channels[] = {"gone", nullptr};
    TavrinEngineRegisterDeferredPlugin(controller.engine(), "gone", c.library, c.function, channels);
    // The capture starts only after the controller's first turn, so the line about the missing
    // "/none" application is not counted with the plugin's error.
    StderrCapture err;
    std::vector<ChannelReply> replies;
    // The second call checks that a failure is remembered: it must be answered like the first, yet
    // add no second error line.
    for (int i = 0; i < 2; ++i)
      ChannelRegistry::instance().invoke(QStringLiteral("gone"), QStringLiteral("ping"), {},
                                         [&](ChannelReply r) { replies.push_back(std::move(r)); });
    const std::string text = err.text();
    EXPECT_NE(text.find(c.fragment), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name << ": " << text;
    ASSERT_EQ(replies.size(), 2u) << c.name;
    for (const ChannelReply& r : replies) EXPECT_TRUE(r.isNotImplemented()) << c.name;
  }
}

TEST(EngineMonitor, DpiIs96TimesTheScreensPixelRatio) {
  // The screens come from the test program's main: the primary one has ratio 1, and the one
  // starting at x = 1920 has ratio 1.5. A point at x = 2500 therefore gives 96 * 1.5 = 144.
  EXPECT_EQ(TavrinGetDpiForMonitor(MonitorFromPoint(POINT{100, 100}, MONITOR_DEFAULTTONEAREST)), 96u);
  EXPECT_EQ(TavrinGetDpiForMonitor(MonitorFromPoint(POINT{2500, 100}, MONITOR_DEFAULTTONEAREST)), 144u);
  // Far right of everything: the nearest screen.
  EXPECT_EQ(TavrinGetDpiForMonitor(MonitorFromPoint(POINT{99999, 5}, MONITOR_DEFAULTTONEAREST)), 144u);
  EXPECT_EQ(TavrinGetDpiForMonitor(nullptr), 96u) << "unknown handle: the primary screen";
}

TEST(TextureRegistry, KeepsTheLatestFrameOfRegisteredTexturesOnly) {
  // This is the process-wide registry, so each test unregisters the ids it took.
  tavrin::TextureRegistry& textures = tavrin::TextureRegistry::instance();
  const qint64 a = textures.registerTexture();
  const qint64 b = textures.registerTexture();
  EXPECT_GT(b, a);
  QSignalSpy spy(&textures, &tavrin::TextureRegistry::frameAvailable);
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  EXPECT_TRUE(textures.latestFrame(a).isNull()) << "no frame yet";
  EXPECT_TRUE(textures.publishFrame(a, red));
  EXPECT_EQ(textures.latestFrame(a), red);
  // Publishing on the registry's own thread announces the frame at once, with no event processing
  // needed.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toLongLong(), a);
  textures.unregisterTexture(a);
  // Once the id is unregistered a publish is refused with false, and the last frame is dropped
  // too.
  EXPECT_FALSE(textures.publishFrame(a, red));
  EXPECT_TRUE(textures.latestFrame(a).isNull());
  EXPECT_FALSE(textures.isRegistered(a));
  EXPECT_TRUE(textures.isRegistered(b));
  textures.unregisterTexture(b);
}

TEST(TextureRegistry, FramesFromAnotherThreadArriveAsOneAnnouncement) {
  tavrin::TextureRegistry& textures = tavrin::TextureRegistry::instance();
  const qint64 id = textures.registerTexture();
  QSignalSpy spy(&textures, &tavrin::TextureRegistry::frameAvailable);
  QThread* worker = QThread::create([&textures, id] {
    // Each frame has its own red value, 1 to 5, so the pixel read at the end tells which frame was
    // kept.
    for (int i = 1; i <= 5; ++i) {
      QImage frame(2, 2, QImage::Format_RGB32);
      frame.fill(QColor(i, 0, 0));
      textures.publishFrame(id, frame);
    }
  });
  worker->start();
  // Waiting blocks this thread without running its event loop, so an announcement queued for it
  // cannot be delivered before the count of 0 is checked.
  worker->wait();
  delete worker;
  EXPECT_EQ(spy.count(), 0) << "announced off the UI thread";
  QCoreApplication::processEvents();
  // Five publishes before the loop turns collapse into one signal, and a listener that then asks
  // for the latest frame gets the fifth.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(textures.latestFrame(id).pixelColor(0, 0), QColor(5, 0, 0));
  textures.unregisterTexture(id);
}

}  // namespace
