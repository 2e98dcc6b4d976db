#include "app/state/app_state.h"

#include <QtCore/QJsonValue>

#include "app/core/log.h"

namespace {

QString looseText(const QJsonObject& o, const char* key, const QString& def = {}) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : def;
}

qint64 looseInt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isDouble() ? qint64(v.toDouble()) : 0;
}

}  // namespace

TokenInfo TokenInfo::fromJson(const QJsonObject& o) {
  TokenInfo t;
  t.access_token = looseText(o, "access_token");
  t.expires_in = looseInt(o, "expires_in");
  t.expires_time = looseInt(o, "expires_time");
  t.refresh_token = looseText(o, "refresh_token");
  t.refresh_token_expires_in = looseInt(o, "refresh_token_expires_in");
  t.refresh_token_expires_time = looseInt(o, "refresh_token_expires_time");
  return t;
}

QJsonObject TokenInfo::toJson() const {
  return QJsonObject{{"access_token", access_token},
                     {"expires_in", expires_in},
                     {"expires_time", expires_time},
                     {"refresh_token", refresh_token},
                     {"refresh_token_expires_in", refresh_token_expires_in},
                     {"refresh_token_expires_time", refresh_token_expires_time}};
}

QJsonObject TokenInfo::toMaskedJson() const {
  QJsonObject o = toJson();
  o.insert(QStringLiteral("access_token"), maskSecret(access_token));
  o.insert(QStringLiteral("refresh_token"), maskSecret(refresh_token));
  return o;
}

AccountInfo AccountInfo::fromJson(const QJsonObject& o) {
  AccountInfo a;
  a.account_id = looseText(o, "account_id");
  a.username = looseText(o, "username");
  a.avatar = looseText(o, "avatar");
  a.credits = looseText(o, "credits", QStringLiteral("0"));
  return a;
}

QJsonObject AccountInfo::toJson() const {
  return QJsonObject{
      {"account_id", account_id}, {"username", username}, {"avatar", avatar}, {"credits", credits}};
}
