#pragma once
// Event tracking and the query of the back end's web pages. trackEvent reports a user-facing
// event (a page shown, a button pressed) to "/track/event" and logs it; nobody waits for it.
//
//   trackEvent("show_splash_page", "splash");

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"

struct ApiResult;

// Where an action came from.
struct TrackSource {
  QString from;
  QString source;
  std::optional<QJsonObject> extra;  // merged into the reported data, replacing equal keys
};

// The body of "/track/event": page_id, event_id, then `from` only when there is one and `data`
// (as JSON text) only when there is one. The source's `from` is the reported one; its
// `source` goes into data under "source"; its extra entries replace data's.
QJsonObject trackEventBody(const QString& eventId, const QString& pageId,
                           std::optional<QJsonObject> data = std::nullopt,
                           std::optional<TrackSource> trackSource = std::nullopt);

// Logs and posts the event; the result is an unsuccessful ApiResult when the post failed,
// which callers may ignore.
Task<ApiResult> trackEvent(QString eventId, QString pageId, std::optional<QJsonObject> data = std::nullopt,
                           std::optional<TrackSource> trackSource = std::nullopt);

// The facts every web page address carries, in this order.
struct AppFacts {
  QString app_name;
  QString app_bundle;
  QString app_version;
  QString platform = QStringLiteral("android");
  QString market = QStringLiteral("windows");
  QString app_language = QStringLiteral("zh");
};
AppFacts appFacts();

// "app_name=…&app_bundle=…&…&platform=android&market=windows&app_language=zh", each key and
// value percent-encoded as a URI component.
QString buildWebPageQuery();
// The user agreement's address: the back end's base address + "web/userAgreement?" + query.
QString userAgreementUrl();
