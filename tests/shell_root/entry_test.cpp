// The entry point: the window manager's call sequence with a fake channel, a failing call
// ending only the window preparation, the SQLite library, and restartApp throwing every
// page state away while the root's controller stays.

#include <gtest/gtest.h>

#include <QtCore/QLibrary>
#include <QtWidgets/QApplication>

#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/backend/session.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/modal_tracker.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/sqlite_library.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_logic.h"
#include "app/shell/entry_point.h"
#include "app/shell/restart_scope.h"
#include "app/shell/splash_logic.h"
#include "app/shell/splash_page.h"
#include "app/shell/theme.h"
#include "tavrin/engine.h"
#include "tests/backend/local_backend.h"
#include "tests/shell_root/root_studio.h"

// Starts the application through its real entry point inside a plain widget, with fakes for the
// window manager, connectivity, secure storage and clock. start() builds the interface into that
// widget, and root() and splash() look up the current objects on each call because a restart
// replaces them. The tests follow the window calls at start-up, the wait for the first frame, the
// ways into a restart and the change of brightness. Time moves only when a test advances the
// clock, while waitUntil lets real events such as painting and network replies through.
extern "C" int TavrinAppMain(int argc, char** argv, void* view);

using namespace roottest;

namespace {

using Call = FakeWindowManager::Call;

// The registry, the modal count, the hooks, the settings and the theme are shared by the whole
// process, so SetUp resets them and no test sees what another left. Members are destroyed in
// reverse order, so the view would go before the fakes and the clock its contents use.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry().clear();
    ModalTracker::instance().reset();
    resetBackendHooks();
    prefs().clear();
    setDarkTheme(false);
    connectivity.kinds = {QStringLiteral("none")};  // the splash waits: no network here
    view = std::make_unique<QWidget>();
    view->resize(1200, 800);
    view->show();
  }
  void TearDown() override {
    // The widgets go first, deferred deletions included, and only then is the registry with their
    // controllers emptied.
    view.reset();
    flushDeletes();
    registry().clear();
    ModalTracker::instance().reset();
    resetBackendHooks();
  }

  int start() {
    // argv points to writable characters, so the name is a local array and not a string literal;
    // the null closes the list as main's would.
    char name[] = "Tavrin";
    char* argv[] = {name, nullptr};
    return TavrinAppMain(1, argv, view.get());
  }
  // Null before the start, and a different object after each restart, so callers that compare keep
  // their own pointer.
  AppRoot* root() const {
    RestartScope* scope = view->findChild<RestartScope*>();
    return scope ? dynamic_cast<AppRoot*>(scope->child()) : nullptr;
  }
  SplashPage* splash() const {
    Router* r = installedRouter();
    // Also null when another page lies on top of the splash.
    return r ? dynamic_cast<SplashPage*>(r->top().widget) : nullptr;
  }
  void settle() {
    clock.advance(400);
    flushDeletes();
  }

  FakeClock clock;
  FakeWindowManager wm;
  FakeConnectivity connectivity;
  FakeSecureStorage storage;
  std::unique_ptr<QWidget> view;
};

QVariantMap map(std::initializer_list<std::pair<const char*, QVariant>> entries) {
  QVariantMap m;
  for (const auto& [k, v] : entries) m.insert(QLatin1String(k), v);
  return m;
}

TEST_F(EntryTest, WindowPreparationSequence) {
  const QVariantMap titleBar = map({{"titleBarStyle", "hidden"}, {"windowButtonVisibility", true}});
  // The size is that of the view made in SetUp, 1200 by 800, and not a stored one.
  const QVariantMap bounds = map({{"devicePixelRatio", 1.0}, {"width", 1200.0}, {"height", 800.0}, {"animate", false}});
  const QVariantMap minimum = map({{"devicePixelRatio", 1.0}, {"width", 990.0}, {"height", 680.0}});
  const QVariantMap transparent =
      map({{"backgroundColorA", 0}, {"backgroundColorR", 0}, {"backgroundColorG", 0}, {"backgroundColorB", 0}});
  const QVariantMap taskbar = map({{"isSkipTaskbar", false}});
  const QVariantMap shown = map({{"inactive", false}});
  const QList<Call> head{{"ensureInitialized", {}}, {"waitUntilReadyToShow", {}}, {"setTitleBarStyle", titleBar}};
  // isMinimized is asked a second time here, after the states have been dealt with and just before
  // the window is shown.
  const QList<Call> sizing{{"setBounds", bounds},
                           {"setMinimumSize", minimum},
                           {"setBackgroundColor", transparent},
                           {"setSkipTaskbar", taskbar},
                           {"isMinimized", {}},
                           {"show", shown},
                           {"focus", {}}};
  struct Case {
    const char* name;
    bool fullScreen, maximized, minimized;
    // The method the fake channel is to fail; the call is still recorded.
    QString failing;
    QList<Call> expected;
  };
  const QList<Call> normalStates{{"isFullScreen", {}}, {"isMaximized", {}}, {"isMinimized", {}}};
  // Each state that is found set is left at once, before the next one is asked about.
  const QList<Call> leftStates{{"isFullScreen", {}}, {"setFullScreen", map({{"isFullScreen", false}})},
                               {"isMaximized", {}},  {"unmaximize", {}},
                               {"isMinimized", {}},  {"restore", {}}};
  // A failing setBounds is the last call on the list, since nothing after it in the preparation
  // runs. A failing ensureInitialized does not stop anything: the same calls follow as for a
  // normal window.
  const Case cases[] = {
      {"a normal window", false, false, false, {}, head + normalStates + sizing},
      {"full screen, maximised and minimised before", true, true, true, {}, head + leftStates + sizing},
      {"a failing size call ends the preparation there", false, false, false, QStringLiteral("setBounds"),
       head + normalStates + QList<Call>{{"setBounds", bounds}}},
      {"a failing first call: start-up goes on", false, false, false, QStringLiteral("ensureInitialized"),
       head + normalStates + sizing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs SetUp once per test, so each row renews the fixture by hand. The window
    // manager fake is a member and lives on, which is why its calls and flags are set again below.
    TearDown();
    SetUp();
    wm.calls.clear();
    wm.fullScreen = c.fullScreen;
    wm.maximized = c.maximized;
    wm.minimized = c.minimized;
    wm.failing = c.failing;
    EXPECT_EQ(start(), 0);
    // Past the start-up's own calls only the frame's title bar asks (whether it is maximised).
    ASSERT_GE(wm.methods().size(), c.expected.size()) << wm.methods().join(' ').toStdString();
    // Whatever comes after the expected calls must be isMaximized and nothing else. The first row
    // expects 3 + 3 + 7 = 13 calls; if 15 were recorded, both extra ones have to match. A late
    // show or focus would make the two sides differ.
    EXPECT_EQ(wm.methods().mid(c.expected.size()).filter(QStringLiteral("isMaximized")).size(),
              wm.methods().size() - c.expected.size())
        << wm.methods().join(' ').toStdString();
    for (int i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(wm.calls[i].method, c.expected[i].method) << i;
      EXPECT_EQ(wm.calls[i].args, c.expected[i].args) << c.expected[i].method.toStdString();
    }
    // The interface was built whatever happened to the window.
    ASSERT_TRUE(root());
    // Reached in the failing rows too, so a broken window channel must not keep the splash from
    // appearing.
    ASSERT_TRUE(splash());
    EXPECT_EQ(installedRouter()->stackNames(), QStringList{QStringLiteral("/splash")});
    EXPECT_EQ(defaultTransition, Transition::fade);
  }
}

TEST_F(EntryTest, SqliteLibraryIsLocatedAndOpened) {
  LogCapture logs;
  int answer = 0;
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("sqlite_loader"), [&](const QString&, const QVariant&, tavrin::MethodResult result) {
        // The first request is refused and the second one succeeds, so one handler serves both
        // halves of the test.
        ++answer;
        if (answer == 1)
          result(tavrin::ChannelReply::success(map({{"ok", false}, {"error", "no library"}})));
        else
          result(tavrin::ChannelReply::success(
              map({{"ok", true}, {"path", "libsqlite3.so.0"}, {"version", "3.40.1"}})));
      });
  Task<bool> failed = initSqliteLibrary();
  // The handler replies within the call, so the task is finished when it returns and its result
  // can be read.
  ASSERT_TRUE(failed.isDone());
  EXPECT_FALSE(failed.result());
  EXPECT_TRUE(logs.contains(QStringLiteral("SqliteLibrary error no library")));
  Task<bool> opened = initSqliteLibrary();
  ASSERT_TRUE(opened.isDone());
  EXPECT_TRUE(opened.result());
  ASSERT_TRUE(sqliteLibraryInfo());
  // The library is really opened, so the machine running the test needs SQLite's shared library.
  EXPECT_TRUE(sqliteLibrary() && sqliteLibrary()->isLoaded());
  // The handler refers to a local counter and has to be removed before the test returns.
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("sqlite_loader"), {});
}

// The window's first frame comes before any of the device login: the splash asks the device
// nothing while the entry point runs, and a window that draws nothing still goes on after the
// next frame tick.
TEST_F(EntryTest, TheSplashAsksTheDeviceNothingBeforeTheWindowsFirstFrame) {
  // A visible window is released by its first painted frame, a hidden one by the clock's next
  // frame tick.
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    connectivity.checks = 0;
    view->setVisible(shown);
    ASSERT_EQ(start(), 0);
    ASSERT_TRUE(splash());
    EXPECT_EQ(splash()->state().stepText.get(), QStringLiteral("3"));
    EXPECT_EQ(connectivity.checks, 0) << "asked before the first frame";
    if (shown) {
      // The clock is not advanced here: real painting alone must start the check.
      ASSERT_TRUE(waitUntil([&] { return connectivity.checks == 1; }));
    } else {
      // Handling events is not enough for a hidden window; the check comes only after the clock
      // has moved by one frame.
      QCoreApplication::processEvents();
      EXPECT_EQ(connectivity.checks, 0);
      clock.advance(Clock::kFrameMs);
      EXPECT_EQ(connectivity.checks, 1);
    }
    EXPECT_EQ(splash()->state().stepText.get(), QStringLiteral("5"));
    // Takes the interface down but keeps the view for the next pass. Clearing the registry makes
    // the second start build its controllers anew.
    delete view->findChild<RestartScope*>();
    flushDeletes();
    registry().clear();
  }
}

// A controller of some route above the splash.
class ProbeLogic : public Logic {};

TEST_F(EntryTest, RestartAppThrowsEveryPageStateAway) {
  start();
  settle();
  ASSERT_TRUE(root());
  const QPointer<AppRoot> oldRoot = root();
  const std::shared_ptr<AppLogic> app = registry().find<AppLogic>();
  // Holding the controllers by shared pointer keeps them readable after the registry lets go of
  // them, so isClosed() can be asked later.
  const std::shared_ptr<SplashLogic> oldSplash = splash()->logic();
  const quint64 oldKey = view->findChild<RestartScope*>()->key();

  installedRouter()->toNamed(QStringLiteral("/setting"));
  settle();
  std::shared_ptr<ProbeLogic> probe;
  {
    // While the scope is open, a controller put into the registry belongs to the top route, here
    // /setting, and must close when the restart drops that route.
    Registry::RouteScope scope(installedRouter()->top().id, RouteArgs());
    probe = registry().put<ProbeLogic>(std::make_shared<ProbeLogic>());
  }
  clock.advance(2000);  // the old splash's offline timer would fire 1 s after the restart

  restartApp();
  flushDeletes();
  EXPECT_TRUE(oldRoot.isNull());
  // A new key marks a rebuilt child; the scope itself may stay in place.
  EXPECT_NE(view->findChild<RestartScope*>()->key(), oldKey);
  EXPECT_TRUE(oldSplash->isClosed());
  EXPECT_TRUE(probe->isClosed());
  EXPECT_FALSE(registry().isRegistered<ProbeLogic>());
  EXPECT_EQ(registry().find<AppLogic>(), app) << "the root's controller stays";
  EXPECT_FALSE(app->isClosed());
  EXPECT_EQ(installedRouter()->stackNames(), QStringList{QStringLiteral("/splash")});
  ASSERT_TRUE(splash());
  EXPECT_NE(splash()->logic(), oldSplash);
  // The new splash checks the network once the new root has drawn its first frame.
  ASSERT_TRUE(waitUntil([&] { return splash()->state().stepText.get() == QStringLiteral("5"); }));

  // By now the old splash's timer would have fired, while only 1000 ms have passed for the new
  // one. The next 2000 ms bring the new one to 3000 ms, and its dialog appears.
  clock.advance(1000);
  EXPECT_EQ(openOverlayNames().size(), 0) << "a thrown-away splash shows no dialog";
  clock.advance(2000);
  EXPECT_EQ(openOverlayNames().size(), 1) << "the new splash's own offline dialog";
}

TEST_F(EntryTest, SessionExpiryRestartsWithANewFrameController) {
  start();
  settle();
  const std::shared_ptr<DexLogic> oldFrame = registry().find<DexLogic>();
  // Raised by hand, so that its fall back to false shows when the expiry has been dealt with.
  registry().find<AppLogic>()->state.isStarted.set(true);
  expireSession();
  ASSERT_TRUE(waitUntil([&] { return !registry().find<AppLogic>()->state.isStarted.get(); }));
  const QPointer<AppRoot> oldRoot = root();
  // Checks both sides of the delay: one millisecond short of it the old root still stands, and the
  // next one replaces it.
  clock.advance(kRestartDelayMs - 1);
  EXPECT_FALSE(oldRoot.isNull());
  clock.advance(1);
  flushDeletes();
  EXPECT_TRUE(oldRoot.isNull());
  EXPECT_TRUE(oldFrame->isClosed());
  EXPECT_NE(registry().find<DexLogic>(), oldFrame);
  EXPECT_EQ(installedRouter()->stackNames(), QStringList{QStringLiteral("/splash")});
}

TEST_F(EntryTest, ATokenTheBackEndRefusesEndsTheSessionAndTheRebuiltSplashLogsInAgain) {
  localbackend::LocalBackend backend;
  ASSERT_TRUE(backend.start()) << backend.lastError();
  // The address is read from the environment by reloadBackendSettings, so it has to be set before
  // that call and before the start.
  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
  reloadBackendSettings();
  // With a network the splash goes on to the device login instead of waiting for its offline
  // dialog.
  connectivity.kinds = {QStringLiteral("wifi")};
  // Stored only so that its loss can show that the end of the session cleared the settings.
  prefs().setBool(QString::fromLatin1(kIsShowedGuideKey), true);
  LogCapture logs;
  start();
  // The reference stays good across the restart because the root's controller is kept.
  AppState& state = registry().find<AppLogic>()->state;
  // Waits for the profile request as well as the token, so the first login has got that far before
  // its token is noted.
  ASSERT_TRUE(waitUntil([&] { return state.tokenInfo && backend.requestCount("/account/profile") == 1; }));
  const std::string first = state.tokenInfo->access_token.toStdString();
  // Refuses only the first token, which is copied into the handler. The same address therefore
  // fails now and succeeds after the second login.
  backend.on("/t/ordinary", [first](const localbackend::Request& r) {
    return r.token == first ? localbackend::Reply::failure(10001, "Access token error") : localbackend::Reply::ok();
  });

  EXPECT_FALSE(waitFor(DioApi::instance()->request(QStringLiteral("/t/ordinary"))).success);
  EXPECT_FALSE(state.tokenInfo);
  EXPECT_FALSE(prefs().contains(QString::fromLatin1(kIsShowedGuideKey))) << "the settings are cleared";
  const QPointer<AppRoot> oldRoot = root();
  clock.advance(kRestartDelayMs);
  flushDeletes();
  EXPECT_TRUE(oldRoot.isNull()) << "rebuilt from the root";
  // One device login from the start and one from the rebuilt splash make two.
  ASSERT_TRUE(waitUntil([&] { return state.tokenInfo && backend.requestCount("/client/loginByDevice") == 2; }));
  EXPECT_NE(state.tokenInfo->access_token.toStdString(), first);
  EXPECT_EQ(logs.lines().filter(QStringLiteral("fetchToken ---------1")).size(), 2) << "the splash logged in again";

  // Later requests carry the new token.
  EXPECT_TRUE(waitFor(DioApi::instance()->request(QStringLiteral("/t/ordinary"))).success);
  EXPECT_EQ(backend.lastRequest("/t/ordinary")->token, state.tokenInfo->access_token.toStdString());
  backend.stop();
  // The settings are read again after the variable is gone, so later tests do not call the stopped
  // back end.
  qunsetenv("TAVRIN_API_BASE");
  reloadBackendSettings();
}

TEST_F(EntryTest, BrightnessChangesActOnlyWhileInactive) {
  start();
  settle();
  bool systemDark = true;
  // The reader refers to a local variable, so another one replaces it at the end of the test.
  setPlatformDarkReader([&] { return systemDark; });
  AppState& state = root()->appState();
  ASSERT_FALSE(isDarkTheme());
  QEvent change(QEvent::ThemeChange);
  // sendEvent delivers the event before it returns, so the theme can be checked on the next line.
  QCoreApplication::sendEvent(root(), &change);
  EXPECT_FALSE(isDarkTheme()) << "no lifecycle state recorded yet";
  state.lifecycleState = QStringLiteral("resumed");
  QCoreApplication::sendEvent(root(), &change);
  EXPECT_FALSE(isDarkTheme());
  state.lifecycleState = QStringLiteral("inactive");
  QCoreApplication::sendEvent(root(), &change);
  EXPECT_TRUE(isDarkTheme());
  prefs().setText(QStringLiteral("SETTING_DARK"), QStringLiteral("light"));
  // The state is still inactive and the system still dark, so only the stored "light" can turn the
  // theme back.
  root()->onPlatformBrightnessChanged();
  EXPECT_FALSE(isDarkTheme()) << "the stored mode wins over the system";
  setPlatformDarkReader([] { return false; });
}

}  // namespace
