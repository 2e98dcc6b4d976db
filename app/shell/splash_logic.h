#pragma once
// Controller of "/splash": after the window's first frame, rebuilds the back-end client with
// this device's facts, waits for a network connection, logs the device in (automatic retries,
// then a retry dialog), loads the account profile and then replaces the splash with "/guide"
// or "/nav".

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/backend/api_result.h"
#include "app/core/clock.h"
#include "app/core/lifetime.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/splash_state.h"

class AppLogic;

// The settings key set once the first-run guide was shown.
inline constexpr char kIsShowedGuideKey[] = "IS_SHOWED_GUIDE";

class SplashLogic : public Logic {
 public:
  static constexpr int kOfflineDialogDelayMs = 3000;
  static constexpr int kRetryDelayMs = 1000;
  // Failures in a row that are retried by themselves; the next one shows the dialog.
  static constexpr int kAutomaticRetries = 4;
  static constexpr int kNextRouteDelayMs = 180;

  SplashState state;

  explicit SplashLogic(std::shared_ptr<AppLogic> app = nullptr);
  void onInit() override;

  // The device login: never throws; a failure resolves to an unsuccessful ApiResult.
  Task<ApiResult> fetchToken();
  // The guide has not been shown yet and the profile asks for it.
  bool shouldShowGuide() const;
  // "/guide" when shouldShowGuide(), else "/nav".
  QString nextRoute() const;

  int retryCount() const { return retryCount_; }
  const std::shared_ptr<AppLogic>& app() const { return app_; }

 private:
  Task<> startUp();
  void resetClient();
  Task<QString> checkConnectivity();
  Task<> onOfflineTimer();
  void watchConnectivity();
  Task<> login();
  Task<> onLoginResult(ApiResult result);
  Task<> afterLogin();
  void goNext();
  void showRetryDialog(const QString& message);

  std::shared_ptr<AppLogic> app_;
  std::optional<TimerId> offlineTimer_;
  std::function<void()> closeOfflineDialog_;
  Lifetime connectivityWatch_;
  bool watching_ = false;
  int retryCount_ = 0;
};
