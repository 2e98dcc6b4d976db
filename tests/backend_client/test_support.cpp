/*
 * Sets up the surroundings that the client tests run in and records what the client does to them.
 * Starting the fixture brings up the local server, points the settings at its address, lets
 * AppLogic build the signing material and installs recording hooks. Secure storage is answered
 * from a map, and StreamLog turns stream callbacks into counters and values. The handler, hooks
 * and callbacks capture raw pointers to these objects, so each must outlive its use.
 */
#include "tests/backend_client/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include "app/backend/app_state_access.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/backend/token_store.h"
#include "app/core/prefs.h"
#include "app/shell/app_logic.h"
#include "tavrin/channels.h"

FakeSecureStorage::FakeSecureStorage() {
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("secure_storage"),
      [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
        const QVariantMap m = args.toMap();
        const QString key = m.value(QStringLiteral("key")).toString();
        // A missing key is a success with a null value, not an error.
        if (method == QLatin1String("read"))
          return result(tavrin::ChannelReply::success(values.contains(key) ? QVariant(values.value(key))
                                                                           : QVariant()));
        if (method == QLatin1String("write")) {
          values.insert(key, m.value(QStringLiteral("value")).toString());
          return result(tavrin::ChannelReply::success());
        }
        if (method == QLatin1String("delete")) {
          // Counts requests to delete, whether or not the key was there.
          ++deletes;
          values.remove(key);
          return result(tavrin::ChannelReply::success());
        }
        result(tavrin::ChannelReply::notImplemented());
      });
}

FakeSecureStorage::~FakeSecureStorage() {
  // The handler captured this, so it has to be replaced before the object goes away.
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("secure_storage"), {});
}

void HookRecorder::install() {
  // Starts from the defaults, so no hook of an earlier test survives.
  resetBackendHooks();
  BackendHooks& h = backendHooks();
  h.showToast = [this](const QString& t, int durationMs, QPointF alignment) {
    toasts.append(t);
    toastPlaces.push_back({durationMs, alignment});
  };
  h.showBusyIndicator = [this] { ++busyShown; };
  h.dismissBusyIndicator = [this] { ++busyDismissed; };
  h.hideLoading = [this] { ++loadingHidden; };
  h.checkAppVersion = [this] { ++versionChecks; };
  h.restartApp = [this] { ++restarts; };
  h.removeFrameController = [this] { ++framesRemoved; };
  // Read at call time, so a test can change navigation halfway through.
  h.hasNavigationContext = [this] { return navigation; };
  h.showLoginSheet = [this]() -> Task<> {
    ++sheetsOpened;
    if (sheet && !sheet->isCompleted()) return Task<>();  // one is open: returns at once
    sheet.emplace();
    // The completer is passed as a parameter because a coroutine copies its parameters into its
    // frame, while captures would vanish with the temporary lambda.
    return [](Completer<void> c) -> Task<> { co_await c.task(); }(*sheet);
  };
}

StreamReply::Callbacks StreamLog::callbacks() {
  StreamReply::Callbacks c;
  c.onText = [this](const QString& t) { texts.append(t); };
  c.onDone = [this](const QJsonValue& d, bool asText) {
    ++dones;
    doneData = d;
    doneAsText = asText;
  };
  c.onFinish = [this](const StreamResult& r, bool s, bool t) {
    ++finishes;
    result = r;
    success = s;
    third = t;
  };
  c.onStreamEnd = [this] { ++streamEnds; };
  return c;
}

std::optional<StreamStopKind> StreamLog::stopKind() const {
  if (auto k = std::get_if<StreamStopKind>(&result)) return *k;
  return std::nullopt;
}

QJsonValue StreamLog::data() const {
  if (auto d = std::get_if<QJsonValue>(&result)) return *d;
  // Undefined differs from an empty object, so a stop is not mistaken for empty data.
  return QJsonValue(QJsonValue::Undefined);
}

void BackendFixture::SetUp() {
  // A failed ASSERT leaves SetUp() at once; GoogleTest then skips the test body but still runs
  // TearDown().
  ASSERT_TRUE(backend.start()) << backend.lastError();
  // The port is known only after start(), and the variable has to be set before the settings are
  // reloaded.
  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
  reloadBackendSettings();
  ASSERT_TRUE(backendSettings().isComplete()) << backendSettings().error.toStdString();
  // The client reads the signing material that AppLogic builds from the shipped settings.
  auto logic = std::make_shared<AppLogic>();
  ASSERT_TRUE(logic->installSigningMaterial(backendSettings()));
  // Shares ownership of the AppLogic while pointing at its state member, so the state cannot
  // outlive its owner.
  state = std::shared_ptr<AppState>(logic, &logic->state);
  setAppStateLookup([s = state] { return s; });
  hooks.install();
  prefs().clear();
  DioApi::instance(true);
}

void BackendFixture::TearDown() {
  backend.stop();
  resetBackendHooks();
  DioApi::instance(true);
  // Removed before the reload, so the settings no longer name the stopped server.
  qunsetenv("TAVRIN_API_BASE");
  reloadBackendSettings();
}

localbackend::LocalBackend::Tokens BackendFixture::logIn() {
  const auto t = backend.issueTokens();
  // Saved through the client's own path, so memory and secure storage both hold a pair the server
  // knows.
  waitFor(saveToken(tokenOf(t)));
  return t;
}

TokenInfo tokenOf(const localbackend::LocalBackend::Tokens& t) {
  return TokenInfo::fromJson(t.toJson());
}
