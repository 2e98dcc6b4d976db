#pragma once
// The installation's reports and the push binding. They run only from the global-event
// handler, and no event that starts them is posted on this platform; their connectors (push
// notifications, the push alias, the attribution token) are channels without a native side,
// so they fail with the texts below. Every call resolves: "" means done; "error", "empty
// account" or a back-end message means the caller may try again later.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/task.h"

// The connectors' channels.
inline constexpr char kPushTokenChannel[] = "push_notification/token";
inline constexpr char kPushAliasChannel[] = "push_alias";
inline constexpr char kAttributionChannel[] = "attribution_token";

// Holds no state: every call stands alone.
class AppReporter {
 public:
  // Posts "/account/bindDeviceToken" {device_token}.
  static Task<QString> bindDeviceToken(QString token);
  // Posts "/report/device" {device_info}.
  static Task<QString> reportDevice();
  // Posts "/asa/submit" when there is something to report: the attribution token on
  // systems at least at version 14.3, the attribution data otherwise (which is never there).
  static Task<QString> reportAttribution();
};

// The attribution data of the installation: none on this platform.
Task<std::optional<QJsonObject>> fetchAttributionData();
// Whether `osVersion` is at least 14.3, comparing dot-separated parts as numbers; a part that
// is no number counts by its leading digits (none: 0), so "12 (bookworm)" reads as 12.
bool isAtLeastVersion143(const QString& osVersion);

// Gives the push connector the account id as its alias, once per run.
Task<QString> setPushAlias();
// The push registration ran (set by the push set-up of the global handler).
void markPushRegistered(bool registered = true);
// Forgets both flags (tests).
void resetPushFlags();

// Listens to the push connector's device token for as long as `owner` lives and binds every
// token that arrives.
class ApplePush {
 public:
  explicit ApplePush(Context owner);
  static void onToken(const QVariant& token);
};
