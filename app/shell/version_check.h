#pragma once
// The version check: asks the back end ("/client/checkAppVersion" with the device record)
// whether this build must or may be replaced and, when the answer carries an upgrade, opens
// the upgrade dialog. One checker per check; its open dialog keeps it alive.
//
//   bool opened = co_await AppUpgradeChecker::create()->check();   // the start-up sequence
//   startVersionCheck();                                            // reply 10005, not waited for

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/widgets/dialogs/upgrade_dialog.h"

// The reply's `upgrade_info`: six texts, each "" when missing.
struct UpgradeInfo {
  QString version;
  QString download;
  QString icon;
  QString upgrade_type;  // "0" none, "2" forced, anything else optional
  QString appid;
  QString desc;

  // A present key holding something other than a text raises JsonTypeError.
  static UpgradeInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool isNone() const { return upgrade_type == QLatin1String("0"); }
  bool isForced() const { return upgrade_type == QLatin1String("2"); }
  bool operator==(const UpgradeInfo&) const = default;
};

class AppUpgradeChecker : public std::enable_shared_from_this<AppUpgradeChecker> {
 public:
  static std::shared_ptr<AppUpgradeChecker> create();

  // True when an upgrade dialog was opened (at once; it does not wait for the dialog to
  // close). Request errors and unusable answers give false.
  Task<bool> check();
  // Posts the request; the answer's upgrade_info, or nothing for a failed request, an
  // unsuccessful reply or an upgrade_info that is not an object. Errors are logged
  // ("checkVersion error ").
  Task<std::optional<UpgradeInfo>> fetchUpgradeInfo();
  // Opens the dialog for the kept answer; false when there is none or no overlay layer.
  bool showUpgradeDialog();
  // Hands the kept download address to the system's browser, when it is http or https; not
  // waited for, no failure shown.
  void openDownload();

  const std::optional<UpgradeInfo>& info() const { return info_; }
  const UpgradeDialog& dialog() const { return dialog_; }

 private:
  AppUpgradeChecker() = default;
  std::optional<UpgradeInfo> info_;
  UpgradeDialog dialog_;
};

// Starts a check with a fresh checker, without waiting for it.
void startVersionCheck();
// Points the back-end client's 10005 hook at startVersionCheck.
void installVersionCheckHook();
