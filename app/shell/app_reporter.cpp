/*
 * Sends the installation's token, device and attribution reports to the back end, and gives the
 * push connector its alias, as coroutines that turn each outcome into a text. A report builds its
 * JSON body, waits for DioApi and passes the answer through outcome(); a std::exception on the way
 * is logged and becomes "error". The alias depends on two process-wide flags, so
 * markPushRegistered must run before setPushAlias can get as far as the connector. ApplePush feeds
 * tokens arriving on its channel into bindDeviceToken.
 */
#include "app/shell/app_reporter.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include "app/backend/api_result.h"
#include "app/backend/app_model.h"
#include "app/backend/dio_api.h"
#include "app/core/channel.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/shell/app_logic.h"

namespace {

bool g_pushRegistered = false;
bool g_aliasSet = false;

QString outcome(const ApiResult& r) { return r.success ? QString() : r.message; }

// Reads digits from the front of the trimmed part and stops at the first other character: "3rc1"
// gives 3, "beta" gives 0.
qint64 leadingNumber(const QString& part) {
  qint64 n = 0;
  for (const QChar c : part.trimmed()) {
    if (!c.isDigit()) break;
    n = n * 10 + c.digitValue();
    // Stopping past 1,000,000,000 keeps a long digit run from overflowing: one more digit after
    // that limit still fits easily in 64 bits.
    if (n > 1'000'000'000) break;
  }
  return n;
}

}  // namespace

// The first differing part decides, as a number: "14.10" passes because 10 > 3, and "13.7" fails
// at 13. When the shared parts are equal the length decides, so "14.3.1" passes and a bare "14"
// does not.
bool isAtLeastVersion143(const QString& osVersion) {
  if (osVersion == QLatin1String("14.3")) return true;
  const QStringList a = osVersion.split(QLatin1Char('.'));
  const QStringList b{QStringLiteral("14"), QStringLiteral("3")};
  for (int i = 0; i < a.size() && i < b.size(); ++i) {
    const qint64 x = leadingNumber(a[i]);
    const qint64 y = leadingNumber(b[i]);
    if (x != y) return x > y;
  }
  return a.size() >= b.size();
}

// The token is taken by value so that the coroutine keeps its own copy across the wait; onToken
// passes a temporary and does not wait.
Task<QString> AppReporter::bindDeviceToken(QString token) {
  try {
    const QJsonObject body{{QStringLiteral("device_token"), token}};
    const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/account/bindDeviceToken"), body);
    co_return outcome(r);
  } catch (const std::exception& e) {
    log("deviceToken error ", e.what());
  }
  co_return QStringLiteral("error");
}

Task<QString> AppReporter::reportDevice() {
  try {
    const DeviceInfo device = fetchDeviceInfo();
    const QJsonObject body{{QStringLiteral("device_info"), device.toJson()}};
    const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/report/device"), body);
    co_return outcome(r);
  } catch (const std::exception& e) {
    log("report device error ", e.what());
  }
  co_return QStringLiteral("error");
}

Task<std::optional<QJsonObject>> fetchAttributionData() { co_return std::nullopt; }

Task<QString> AppReporter::reportAttribution() {
  try {
    const DeviceInfo device = fetchDeviceInfo();
    std::optional<QJsonObject> adsData;
    QString loggable = QStringLiteral("null");
    if (isAtLeastVersion143(device.os_version)) {
      const ChannelResult r = co_await channel(QString::fromLatin1(kAttributionChannel)).invoke(QStringLiteral("token"));
      // A failed call and a null value both become an empty token, which leaves adsData unset.
      const QString token = r.ok && !r.value.isNull() ? r.value.toString() : QString();
      if (!token.isEmpty()) {
        adsData = QJsonObject{{QStringLiteral("token"), token}};
        // The log text gets the masked token, while the request body carries the full one.
        loggable = QStringLiteral("{token: ") + maskSecret(token) + QLatin1Char('}');
      }
    } else {
      const std::optional<QJsonObject> data = co_await fetchAttributionData();
      if (data) {
        adsData = QJsonObject{{QStringLiteral("data"), *data}};
        loggable = logdetail::piece(*adsData);
      }
    }
    log("ReportData asa 3 ", loggable);
    // Having nothing to report counts as done, so no request goes out and the caller sees no
    // error.
    if (!adsData) co_return QString();
    const QJsonObject asa{{QStringLiteral("device_info"), device.toJson()},
                          {QStringLiteral("ads_data"), *adsData}};
    const QJsonObject body{{QStringLiteral("asa_data"), asa}};
    const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/asa/submit"), body);
    co_return outcome(r);
  } catch (const std::exception& e) {
    log("asa error ", e.what());
  }
  co_return QStringLiteral("error");
}

void markPushRegistered(bool registered) { g_pushRegistered = registered; }

void resetPushFlags() {
  g_pushRegistered = false;
  g_aliasSet = false;
}

Task<QString> setPushAlias() {
  // This check comes first, so once the alias is set later calls succeed without looking at the
  // registration or the account.
  if (g_aliasSet) co_return QString();
  if (!g_pushRegistered) co_return QStringLiteral("error");
  const auto app = registry().tryFind<AppLogic>();
  const QString id = app ? app->state.accountInfo.get().account_id : QString();
  if (id.isEmpty()) co_return QStringLiteral("empty account");
  log("UmengPush setAlias type: ", "uid", ", id: ", id);
  const QVariantMap alias{{QStringLiteral("type"), QStringLiteral("uid")}, {QStringLiteral("alias"), id}};
  const ChannelResult r =
      co_await channel(QString::fromLatin1(kPushAliasChannel)).invoke(QStringLiteral("setAlias"), alias);
  // Without a connector the alias was not given: the caller may try again later.
  if (!r.ok) co_return QStringLiteral("error");
  // Set only after the connector accepted the alias; each earlier return leaves it false, so a
  // later call tries again.
  g_aliasSet = true;
  co_return QString();
}

ApplePush::ApplePush(Context owner) {
  // The handler captures nothing and calls a static method, so listening depends on `owner` and
  // not on this ApplePush object.
  listenChannel(QString::fromLatin1(kPushTokenChannel), owner, [](const ChannelEvent& e) {
    if (e.kind == ChannelEvent::Data) onToken(e.value);
  });
}

void ApplePush::onToken(const QVariant& token) {
  // A push token identifies the device to the push service: only its beginning is logged.
  log("ApplePush Token ", token.isNull() ? QStringLiteral("null") : maskSecret(token.toString()));
  if (token.isNull()) return;
  AppReporter::bindDeviceToken(token.toString());  // not waited for
}
