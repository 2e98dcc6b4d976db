/*
 * Builds the tracking request and the query string for web pages. Both trackEvent and
 * trackEventBody pass their input through resolve, which folds the source into the data, so the
 * log line and the posted body agree. The web page address is put together from appFacts, in a
 * fixed order of keys.
 */
#include "app/shell/track_event.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "app/backend/api_result.h"
#include "app/backend/app_model.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"

namespace {

// As a URI component: everything but letters, digits and - _ . ! ~ * ' ( ) is escaped.
QString uriComponent(const QString& s) {
  // The text is encoded as UTF-8 first: a space becomes %20, not a plus sign, and "&" becomes %26,
  // so a value cannot break the query apart. The result is pure ASCII, hence fromLatin1.
  return QString::fromLatin1(QUrl::toPercentEncoding(s, QByteArrayLiteral("!~*'()")));
}

// An absent optional leaves its key out of the body, whereas a present but empty data object is
// still sent, as "{}".
struct Resolved {
  std::optional<QString> from;
  std::optional<QJsonObject> data;
};

// Merges in the order data, source, extra, the later one winning. Data {"a":1} with source "home"
// and extra {"a":2} gives {"a":2,"source":"home"}; an extra entry named "source" would replace
// "home" too.
Resolved resolve(std::optional<QJsonObject> data, const std::optional<TrackSource>& source) {
  Resolved r;
  r.data = std::move(data);
  if (source) {
    if (!source->from.isEmpty()) r.from = source->from;
    if (!source->source.isEmpty()) {
      if (!r.data) r.data = QJsonObject();
      r.data->insert(QStringLiteral("source"), source->source);
    }
    if (source->extra) {
      if (!r.data) r.data = QJsonObject();
      for (auto it = source->extra->begin(); it != source->extra->end(); ++it)
        r.data->insert(it.key(), it.value());
    }
  }
  return r;
}

}  // namespace

QJsonObject trackEventBody(const QString& eventId, const QString& pageId,
                           std::optional<QJsonObject> data, std::optional<TrackSource> trackSource) {
  const Resolved r = resolve(std::move(data), trackSource);
  QJsonObject body{{QStringLiteral("page_id"), pageId}, {QStringLiteral("event_id"), eventId}};
  if (r.from) body.insert(QStringLiteral("from"), *r.from);
  if (r.data) body.insert(QStringLiteral("data"), json::compactText(*r.data));
  return body;
}

// The parameters are taken by value because the coroutine may outlive the caller's statement;
// references could dangle once it suspends.
Task<ApiResult> trackEvent(QString eventId, QString pageId, std::optional<QJsonObject> data,
                           std::optional<TrackSource> trackSource) {
  // Works on copies, as data and trackSource are moved into trackEventBody only afterwards. Moving
  // them here would post a body without them.
  const Resolved r = resolve(data, trackSource);
  log("事件统计: p: ", pageId, ", e: ", eventId, ", f: ", r.from.value_or(QStringLiteral("null")),
      ", d: ", r.data ? json::compactText(*r.data) : QStringLiteral("null"));
  const QJsonObject body = trackEventBody(eventId, pageId, std::move(data), std::move(trackSource));
  co_return co_await DioApi::instance()->request(QStringLiteral("/track/event"), body);
}

AppFacts appFacts() {
  // The package record is read on the first call and kept; the remaining facts are the defaults of
  // AppFacts.
  static const PackageInfo package = packageInfo();
  AppFacts facts;
  facts.app_name = package.appName;
  facts.app_bundle = package.packageName;
  facts.app_version = package.version;
  return facts;
}

QString buildWebPageQuery() {
  const AppFacts f = appFacts();
  const std::pair<const char*, QString> entries[] = {
      {"app_name", f.app_name}, {"app_bundle", f.app_bundle}, {"app_version", f.app_version},
      {"platform", f.platform}, {"market", f.market},         {"app_language", f.app_language}};
  QStringList parts;
  for (const auto& [key, value] : entries)
    parts << uriComponent(QString::fromLatin1(key)) + QLatin1Char('=') + uriComponent(value);
  return parts.join(QLatin1Char('&'));
}

QString userAgreementUrl() {
  // No slash is put between the parts, so apiBase has to end with one.
  return backendSettings().apiBase + QStringLiteral("web/userAgreement?") + buildWebPageQuery();
}
