// The entry point of the application library. The engine calls TavrinAppMain once, on the
// first turn of the message loop, after the runner registered its plugins, with its view.

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>
#include <type_traits>

#include "app/backend/backend_hooks.h"
#include "app/core/channel.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/sqlite_library.h"
#include "app/paint/interface_font.h"
#include "app/shell/app_root.h"
#include "app/shell/entry_point.h"
#include "app/shell/restart_scope.h"
#include "tavrin/engine.h"

#if defined(_WIN32)
#define TAVRIN_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define TAVRIN_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

const QString kWindowManager = QStringLiteral("window_manager");

QPointer<RestartScope>& lastScope() {
  static QPointer<RestartScope> scope;
  return scope;
}

// One call of the window manager; none when it failed (logged).
Task<std::optional<QVariant>> windowCall(QString method, QVariant args = QVariant()) {
  const ChannelResult r = co_await channel(kWindowManager).invoke(method, args);
  if (!r.ok) {
    logLine(QStringLiteral("main windowManager %1 error %2 %3").arg(method, r.error.code, r.error.message));
    co_return std::nullopt;
  }
  co_return r.value;
}

// One call of the window's set-up; when `fixWhenTrue` is given, the call is a query whose
// true answer is undone by that call.
struct WindowStep {
  QString method;
  QVariant args;
  QString fixWhenTrue;
  QVariant fixArgs;
};

// Runs the steps in order; false at the first failing call, which ends the sequence there.
Task<bool> runWindowSteps(std::vector<WindowStep> steps) {
  for (const WindowStep& step : steps) {
    const std::optional<QVariant> answer = co_await windowCall(step.method, step.args);
    if (!answer) co_return false;
    if (step.fixWhenTrue.isEmpty() || !answer->toBool()) continue;
    const std::optional<QVariant> fixed = co_await windowCall(step.fixWhenTrue, step.fixArgs);
    if (!fixed) co_return false;
  }
  co_return true;
}

}  // namespace

Task<bool> prepareWindow(double devicePixelRatio) {
  const QVariantMap titleBar{{QStringLiteral("titleBarStyle"), QStringLiteral("hidden")},
                             {QStringLiteral("windowButtonVisibility"), true}};
  const QVariantMap leaveFullScreen{{QStringLiteral("isFullScreen"), false}};
  // No x and y: the window keeps the position the runner gave it.
  const QVariantMap bounds{{QStringLiteral("devicePixelRatio"), devicePixelRatio},
                           {QStringLiteral("width"), 1200.0},
                           {QStringLiteral("height"), 800.0},
                           {QStringLiteral("animate"), false}};
  const QVariantMap minimumSize{{QStringLiteral("devicePixelRatio"), devicePixelRatio},
                                {QStringLiteral("width"), 990.0},
                                {QStringLiteral("height"), 680.0}};
  const QVariantMap transparent{{QStringLiteral("backgroundColorA"), 0},
                                {QStringLiteral("backgroundColorR"), 0},
                                {QStringLiteral("backgroundColorG"), 0},
                                {QStringLiteral("backgroundColorB"), 0}};
  const QVariantMap onTaskbar{{QStringLiteral("isSkipTaskbar"), false}};
  const QVariantMap active{{QStringLiteral("inactive"), false}};
  std::vector<WindowStep> steps{
      {QStringLiteral("waitUntilReadyToShow"), {}, {}, {}},
      {QStringLiteral("setTitleBarStyle"), titleBar, {}, {}},
      {QStringLiteral("isFullScreen"), {}, QStringLiteral("setFullScreen"), leaveFullScreen},
      {QStringLiteral("isMaximized"), {}, QStringLiteral("unmaximize"), {}},
      {QStringLiteral("isMinimized"), {}, QStringLiteral("restore"), {}},
      {QStringLiteral("setBounds"), bounds, {}, {}},
      {QStringLiteral("setMinimumSize"), minimumSize, {}, {}},
      {QStringLiteral("setBackgroundColor"), transparent, {}, {}},
      {QStringLiteral("setSkipTaskbar"), onTaskbar, {}, {}},
      // The ready callback: shown (restored first when minimised), then focused.
      {QStringLiteral("isMinimized"), {}, QStringLiteral("restore"), {}},
      {QStringLiteral("show"), active, {}, {}},
      {QStringLiteral("focus"), {}, {}, {}},
  };
  const bool done = co_await runWindowSteps(std::move(steps));
  co_return done;
}

Task<> startApp(QWidget* view) {
  QPointer<QWidget> target(view);
  // The engine's binding is the process's QApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    logLine(QStringLiteral("main no QApplication: the interface cannot start"));
    co_return;
  }
  useInterfaceFont();
  // A failure is logged by the call and start-up goes on: the window then keeps the
  // runner's own set-up.
  co_await windowCall(QStringLiteral("ensureInitialized"));
  prepareWindow(target ? target->devicePixelRatioF() : 1.0);  // not waited for
  // Without the library only the chat history is missing: start-up goes on.
  co_await initSqliteLibrary();
  // Before the route table is first read: routes without a transition of their own take it.
  defaultTransition = Transition::fade;
  prefs().load();
  if (!target) co_return;
  backendHooks().restartApp = [] { restartApp(); };
  lastScope() = new RestartScope([target](QWidget* parent) { return new AppRoot(target, parent); }, target);
  lastScope()->show();
}

RestartScope* appRestartScope() { return lastScope(); }

TAVRIN_APP_EXPORT int TavrinAppMain(int argc, char** argv, void* view) {
  static_assert(std::is_same_v<decltype(&TavrinAppMain), TavrinAppMainFunction>);
  Q_UNUSED(argc);
  Q_UNUSED(argv);
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 1;
  startApp(static_cast<QWidget*>(view));
  return 0;
}
