#include "app/shell/splash_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QVariantList>
#include <QtWidgets/QWidget>  // confirm_dialog.h needs it complete

#include "app/backend/app_model.h"
#include "app/backend/crypto.h"
#include "app/backend/dio_api.h"
#include "app/backend/token_store.h"
#include "app/core/channel.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_root.h"
#include "app/shell/connectivity.h"
#include "app/shell/track_event.h"
#include "app/widgets/dialogs/confirm_dialog.h"

namespace {

const QString& kNone = kConnectivityNone;

// The login answer's data for the log: the token masked.
QString loggableData(const QJsonValue& data) {
  if (!data.isObject()) return logdetail::piece(data);
  QJsonObject o = data.toObject();
  const QJsonValue token = o.value(QStringLiteral("token"));
  if (token.isObject())
    o.insert(QStringLiteral("token"), TokenInfo::fromJson(token.toObject()).toMaskedJson());
  else if (!token.isUndefined() && !token.isNull())
    o.insert(QStringLiteral("token"), maskSecret(logdetail::piece(token)));
  return logdetail::piece(o);
}

}  // namespace

SplashLogic::SplashLogic(std::shared_ptr<AppLogic> app)
    : app_(app ? std::move(app) : AppLogic::ensureRegistered()) {}

void SplashLogic::onInit() {
  state.stepText.set(QStringLiteral("1"));
  startUp();  // not waited for: runs while the registry finishes the start
  Logic::onInit();
}

Task<> SplashLogic::startUp() {
  auto self = guard();
  state.stepText.set(QStringLiteral("3"));
  // The window's first frame needs none of the device login: it is drawn first, and the
  // device's facts, the connectivity service and the stored token are asked for after it.
  co_await firstFrameShown();
  if (isClosed()) co_return;
  resetClient();
  state.stepText.set(QStringLiteral("4"));
  const QString kind = co_await checkConnectivity();
  if (isClosed()) co_return;
  log("SplashLogic ", kind);
  if (kind == kNone) {
    state.stepText.set(QStringLiteral("5"));
    // Owned by the controller: a splash thrown away by a restart shows no dialog later.
    offlineTimer_ = appClock().after(kOfflineDialogDelayMs, lifetime(), [this] { onOfflineTimer(); });
    watchConnectivity();
    co_return;
  }
  co_await login();
}

void SplashLogic::resetClient() { DioApi::instance(true, buildAppModel()); }

Task<QString> SplashLogic::checkConnectivity() {
  const ChannelResult r = co_await channel(kConnectivityChannel).invoke(QStringLiteral("check"));
  if (!r.ok) {
    // Without an answer the device is taken as online, as the plugin does when it cannot tell:
    // the login's own failure handling covers a real outage.
    log("SplashLogic connectivity error ", r.error.code);
    co_return QStringLiteral("unknown");
  }
  co_return firstActiveConnectivity(r.value);
}

Task<> SplashLogic::onOfflineTimer() {
  auto self = guard();
  offlineTimer_.reset();
  const QString kind = co_await checkConnectivity();
  if (isClosed() || kind != kNone) co_return;  // the connectivity watch starts the login
  ConfirmDialogOptions options;
  options.confirmText = tr_("global_toast_btn_retry");
  std::weak_ptr<Logic> weak = weak_from_this();
  options.onConfirm = [this, weak] {
    if (weak.expired() || isClosed()) return;
    retryCount_ = 0;
    login();
  };
  closeOfflineDialog_ = showConfirmDialog(tr_("global_network_error"), options).closer();
  state.stepText.set(tr_("global_network_error") + QStringLiteral("(t)"));
}

void SplashLogic::watchConnectivity() {
  if (watching_) return;
  watching_ = true;
  listenChannel(kConnectivityChanges, connectivityWatch_, [this](const ChannelEvent& e) {
    if (!watching_ || e.kind != ChannelEvent::Data || firstActiveConnectivity(e.value) == kNone) return;
    watching_ = false;
    // Released after this event: the stream must not be cancelled from inside its own call.
    appClock().after(0, lifetime(), [this] { connectivityWatch_.release(); });
    state.stepText.set(QStringLiteral("6"));
    login();
  });
  lifetime().add([this] {
    watching_ = false;
    connectivityWatch_.release();
  });
}

Task<> SplashLogic::login() {
  auto self = guard();
  if (isClosed()) co_return;
  state.stepText.set(QStringLiteral("7"));
  if (offlineTimer_) {
    appClock().stopTimer(*offlineTimer_);
    offlineTimer_.reset();
  }
  if (auto close = std::exchange(closeOfflineDialog_, nullptr)) close();
  ApiResult result = co_await fetchToken();
  co_await onLoginResult(std::move(result));
}

Task<ApiResult> SplashLogic::fetchToken() {
  auto self = guard();
  try {
    const DeviceInfo device = fetchDeviceInfo();
    const QJsonObject body{{QStringLiteral("device"), device.toJson()},
                           {QStringLiteral("login"), QJsonObject{{QStringLiteral("login_type"), QStringLiteral("device")}}}};
    if (!app_->state.bodyKey) throw CryptoError("the body key is not set");
    const QString enciphered =
        aesEncryptHex(QString::fromUtf8(json::compact(body)), *app_->state.bodyKey);
    ApiResult result =
        co_await DioApi::instance()->request(QStringLiteral("/client/loginByDevice"), QJsonValue(enciphered));
    log("fetchToken ---------1 ", result.message);
    log("fetchToken ---------2 ", loggableData(result.data));
    if (result.success) {
      // Without a token the device is not logged in, whatever the code says: an answer whose
      // data does not decipher or whose token is of the wrong kinds fails like a lost one.
      QString problem;
      const std::optional<TokenInfo> token = usableToken(result.data, &problem);
      if (!token) throw JsonTypeError(QStringLiteral("login answer: ") + problem);
      co_await saveToken(*token);
      const QJsonValue audit = result.data.toObject().value(QStringLiteral("is_audit"));
      if (const auto whole = audit.isDouble() ? json::wholeNumber(audit.toDouble()) : std::nullopt)
        app_->state.isAudit = *whole != 0;
    }
    log("fetchToken ---------3 ", result.message);
    co_return result;
  } catch (const std::exception& e) {
    log("fetchToken ---------4 ", e.what());
  }
  ApiResult failed;
  failed.success = false;
  failed.message = tr_("global_server_error");
  failed.data = QJsonValue();
  failed.code = -1;
  co_return failed;
}

Task<> SplashLogic::onLoginResult(ApiResult result) {
  auto self = guard();
  if (isClosed()) co_return;
  state.stepText.set(QStringLiteral("8"));
  if (result.success) {
    update();
    co_await afterLogin();
    co_return;
  }
  state.stepText.set(QStringLiteral("9"));
  if (retryCount_ >= kAutomaticRetries) {
    showRetryDialog(result.message.isEmpty() ? tr_("global_server_error") : result.message);
    co_return;
  }
  ++retryCount_;
  appClock().after(kRetryDelayMs, lifetime(), [this] { login(); });
}

void SplashLogic::showRetryDialog(const QString& message) {
  ConfirmDialogOptions options;
  options.confirmText = tr_("global_toast_btn_retry");
  std::weak_ptr<Logic> weak = weak_from_this();
  options.onConfirm = [this, weak] {
    if (weak.expired() || isClosed()) return;
    retryCount_ = 0;
    login();
  };
  showConfirmDialog(message, options);
}

Task<> SplashLogic::afterLogin() {
  auto self = guard();
  state.stepText.set(QStringLiteral("10"));
  trackEvent(QStringLiteral("show_splash_page"), QStringLiteral("splash"));  // not waited for
  co_await app_->fetchAccountProfile();
  // The five-tab frame is built while the splash waits, and opens at once: its feed's first
  // request, 200 ms after the frame starts, follows soon after it shows. The guide is built
  // when it shows, since its start tracks that it is shown.
  if (Router* r = installedRouter(); r && !isClosed() && nextRoute() == QLatin1String("/nav"))
    r->prepare(nextRoute());
  co_await delay(kNextRouteDelayMs);
  if (isClosed()) co_return;
  goNext();
}

bool SplashLogic::shouldShowGuide() const {
  return !prefs().getBool(QString::fromLatin1(kIsShowedGuideKey), false) && app_->state.guideStatus >= 1;
}

QString SplashLogic::nextRoute() const {
  return shouldShowGuide() ? QStringLiteral("/guide") : QStringLiteral("/nav");
}

void SplashLogic::goNext() {
  const QString target = nextRoute();
  app_->state.isStarted.set(true);
  if (Router* r = installedRouter()) r->offNamed(target);
  log("SplashLogic offNamed ", target);
}
