/*
 * Turns the application state's records into JSON objects and back, and holds the one shared set
 * of profile links. Reading follows two policies: token fields fall back to a default when they
 * have the wrong kind, while account, banner and speech fields raise JsonTypeError for it. Numbers
 * go through one truncating conversion under both policies. Each reader builds a fresh record and
 * returns it whole, so an exception leaves no half-filled record with the caller.
 */
#include "app/state/app_state.h"

#include <QtCore/QJsonValue>

#include "app/core/json.h"
#include "app/core/log.h"

namespace {

// A value that is not a string gives def too, so a stored token map with odd contents still loads.
// A number such as 12 under access_token reads as "" rather than "12".
QString looseText(const QJsonObject& o, const char* key, const QString& def = {}) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : def;
}

// Only a JSON number counts: 3600.9 gives 3600, while the text "3600", null or a missing key gives
// 0.
qint64 looseInt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isDouble() ? json::truncatedTo<qint64>(v.toDouble()) : 0;
}

// Profile records: a missing or null field gives its default, a field of the wrong kind
// raises JsonTypeError.
QString recordText(const QJsonObject& o, const char* key, const QString& def = {}) {
  return json::text(o, QLatin1String(key), def);
}

// Any number, truncated towards zero.
qint64 recordInt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  // Absent and null return before the kind check, so only a present value can throw. For example
  // null gives 0 and -2.9 gives -2, but "1" and true raise JsonTypeError.
  if (v.isUndefined() || v.isNull()) return 0;
  if (!v.isDouble()) throw JsonTypeError(QLatin1String(key), "int", v);
  return json::truncatedTo<qint64>(v.toDouble());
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
  // The full map is built first and the two token values are then overwritten under the same keys,
  // so a field added to toJson also appears here, unmasked unless it gets its own insert.
  QJsonObject o = toJson();
  o.insert(QStringLiteral("access_token"), maskSecret(access_token));
  o.insert(QStringLiteral("refresh_token"), maskSecret(refresh_token));
  return o;
}

AccountInfo AccountInfo::fromJson(const QJsonObject& o) {
  AccountInfo a;
  a.account_id = recordText(o, "account_id");
  a.username = recordText(o, "username");
  a.avatar = recordText(o, "avatar");
  // An absent balance becomes "0" rather than "", matching the initial value of a new record.
  a.credits = recordText(o, "credits", QStringLiteral("0"));
  return a;
}

QJsonObject AccountInfo::toJson() const {
  return QJsonObject{
      {"account_id", account_id}, {"username", username}, {"avatar", avatar}, {"credits", credits}};
}

AccountManage AccountManage::fromJson(const QJsonObject& o) {
  AccountManage m;
  m.show_phone = recordText(o, "show_phone");
  m.verify_phone = recordInt(o, "verify_phone");
  m.modify_phone = recordInt(o, "modify_phone");
  m.switch_account = recordInt(o, "switch_account");
  m.delete_account = recordInt(o, "delete_account");
  return m;
}

QJsonObject AccountManage::toJson() const {
  return QJsonObject{{"show_phone", show_phone},
                     {"verify_phone", verify_phone},
                     {"modify_phone", modify_phone},
                     {"switch_account", switch_account},
                     {"delete_account", delete_account}};
}

ActivityBanner ActivityBanner::fromJson(const QJsonObject& o) {
  ActivityBanner b;
  b.background_color = recordText(o, "background_color");
  b.text_color = recordText(o, "text_color");
  b.text = recordText(o, "text");
  b.url = recordText(o, "url");
  b.close_interval = recordInt(o, "close_interval");
  return b;
}

QJsonObject ActivityBanner::toJson() const {
  return QJsonObject{{"background_color", background_color},
                     {"text_color", text_color},
                     {"text", text},
                     {"url", url},
                     {"close_interval", close_interval}};
}

SpeechConfig SpeechConfig::fromJson(const QJsonObject& o) {
  SpeechConfig c;
  c.text_to_speech_platform = recordText(o, "text_to_speech_platform");
  c.timeout = recordText(o, "timeout");
  c.key = recordText(o, "key");
  c.region = recordText(o, "region");
  c.female_voice_name = recordText(o, "female_voice_name");
  c.male_voice_name = recordText(o, "male_voice_name");
  return c;
}

// Nothing is masked here: key is written out as it is, so the result must stay out of log lines.
QJsonObject SpeechConfig::toJson() const {
  return QJsonObject{{"text_to_speech_platform", text_to_speech_platform},
                     {"timeout", timeout},
                     {"key", key},
                     {"region", region},
                     {"female_voice_name", female_voice_name},
                     {"male_voice_name", male_voice_name}};
}

ProfileLinks& profileLinks() {
  // Built on the first call and shared from then on: a write through the returned reference is
  // seen by every later reader.
  static ProfileLinks links;
  return links;
}
