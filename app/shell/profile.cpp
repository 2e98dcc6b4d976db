/*
 * Applies the back end's account profile to AppState and to the shared profile links, decides
 * whether the activity banner shows, and opens the links the profile carried.
 * applyAccountProfile() takes the sections in a fixed order and may throw JsonTypeError part-way,
 * in which case everything set before that point stays set. It stores the banner and then calls
 * checkRevel(), which reads it back from the state. Link texts are stored as they came and checked
 * each time one is opened.
 */
#include "app/shell/profile.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QUrlQuery>

#include "app/backend/api_result.h"
#include "app/backend/crypto.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/shell/external_link.h"
#include "app/state/app_state.h"

namespace {

// A missing key reads as undefined and an explicit null as null; both count as absent.
bool present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

// The back end sends an empty object as an empty list: such a value is skipped. Any other
// kind where an object belongs is an error.
std::optional<QJsonObject> objectOrSkip(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!present(v) || v.isArray()) return std::nullopt;
  if (!v.isObject()) throw JsonTypeError(key, "map", v);
  return v.toObject();
}

// An object that must be one when present (a list is an error too).
std::optional<QJsonObject> strictObject(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!present(v)) return std::nullopt;
  if (!v.isObject()) throw JsonTypeError(key, "map", v);
  return v.toObject();
}

// A link text of `contact`: replaced only by a present, non-empty text.
void takeContactLink(const QJsonObject& contact, const QString& key, QString& link) {
  const QJsonValue v = contact.value(key);
  if (!present(v)) return;
  if (v.isString()) {
    if (!v.toString().isEmpty()) link = v.toString();
    return;
  }
  throw JsonTypeError(key, "text", v);
}

// A top-level link: cleared first, then set from a non-empty text; other kinds are ignored.
void takeLink(const QJsonObject& data, const QString& key, QString& link) {
  link.clear();
  const QJsonValue v = data.value(key);
  if (v.isString() && !v.toString().isEmpty()) link = v.toString();
}

// Gives an empty text for a missing value or another kind, so callers need only test isEmpty().
QString nonEmptyText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isString() ? v.toString() : QString();
}

// The map as plain text, keys and values without quotes: "{text: a, close_interval: 0}".
QString plainMapText(const QJsonObject& o, const QStringList& keys) {
  // Parts follow the order of `keys`, not of the object; a missing key, a list or a map prints as
  // null.
  QStringList parts;
  for (const QString& k : keys) {
    const QJsonValue v = o.value(k);
    QString value;
    if (v.isString())
      value = v.toString();
    else if (v.isDouble())
      value = json::numberText(v.toDouble());
    else if (v.isBool())
      value = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
      value = QStringLiteral("null");
    parts << k + QStringLiteral(": ") + value;
  }
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// 100,000,000 days of 86,400,000 ms, on either side of zero.
constexpr qint64 kMaxDateMs = 8'640'000'000'000'000;
constexpr qint64 kHourMs = 3'600'000;

}  // namespace

// Returns false, with the state untouched, when the call failed or brought no data; otherwise
// returns the data object itself.
QJsonValue applyAccountProfile(AppState& state, const ApiResult& result) {
  if (!result.success || !present(result.data)) return QJsonValue(false);
  if (!result.data.isObject()) throw JsonTypeError(QStringLiteral("data"), "map", result.data);
  const QJsonObject data = result.data.toObject();

  if (auto info = objectOrSkip(data, QStringLiteral("account_info"))) {
    const AccountInfo fresh = AccountInfo::fromJson(*info);
    // Copied field by field instead of replacing the whole value, so that the balance can be kept
    // when the new one is empty.
    state.accountInfo.mutate([&fresh](AccountInfo& a) {
      a.account_id = fresh.account_id;
      a.username = fresh.username;
      a.avatar = fresh.avatar;
      // An explicit empty balance keeps the shown one; a missing one reads as "0".
      if (!fresh.credits.isEmpty()) a.credits = fresh.credits;
    });
  }

  if (auto limit = objectOrSkip(data, QStringLiteral("limit"))) {
    // Stricter than its parent: an empty list is skipped for "limit" but throws here. A missing
    // number inside the map is read with the default -1.
    if (auto rating = strictObject(*limit, QStringLiteral("show_rating_popup"))) {
      state.ratingIntervalDays = json::integer(*rating, QStringLiteral("limit_interval_day"), -1);
      state.ratingChatCount = json::integer(*rating, QStringLiteral("limit_success_chat_after"), -1);
    }
    const QJsonValue watermark = limit->value(QStringLiteral("watermark"));
    // Only a real boolean moves the switch; a number or a text leaves it as it was.
    if (watermark.isBool()) state.watermarkOn.set(watermark.toBool());
  }

  if (present(data.value(QStringLiteral("bot_session_interval"))))
    state.botSessionInterval = json::integer(data, QStringLiteral("bot_session_interval"));

  if (auto manage = objectOrSkip(data, QStringLiteral("account_manage"))) {
    AccountManage m = AccountManage::fromJson(*manage);
    // -1 means "no profile yet"; after a profile it never stays.
    if (m.verify_phone == -1) m.verify_phone = 0;
    state.accountManage.set(m);
  }

  ProfileLinks& links = profileLinks();
  if (auto contact = objectOrSkip(data, QStringLiteral("contact"))) {
    // These two links survive a profile that omits them, unlike the three top-level links below,
    // which such a profile clears.
    takeContactLink(*contact, QStringLiteral("feedback"), links.feedback);
    takeContactLink(*contact, QStringLiteral("contact_us"), links.contact_us);
  }
  takeLink(data, QStringLiteral("other_platform"), links.other_platform);
  takeLink(data, QStringLiteral("algorithm"), links.algorithm);
  takeLink(data, QStringLiteral("other_platform2"), links.other_platform2);
  // Reset first, so a profile without this section, or with a list in its place, removes the
  // earlier entry.
  links.wxKefu.reset();
  if (auto kefu = objectOrSkip(data, QStringLiteral("wx_kefu"))) {
    links.wxKefu = WxKefu{json::textLoose(*kefu, QStringLiteral("corp_id")),
                          json::textLoose(*kefu, QStringLiteral("url")),
                          json::textLoose(*kefu, QStringLiteral("link_type"))};
  }

  if (auto banner = objectOrSkip(data, QStringLiteral("social_activity"))) {
    // Must be set before checkRevel(), which takes the banner from the state. Without this section
    // both the old banner and its visibility stay.
    state.activityBanner.set(ActivityBanner::fromJson(*banner));
    checkRevel(state);
  }

  const QJsonValue speech = data.value(QStringLiteral("speech"));
  // A list stands for "nothing sent". Otherwise the value is a hex text that is deciphered with
  // the body key and then parsed as a JSON map; a failure in any of these steps throws, and the
  // guide status below is then not updated.
  if (present(speech) && !speech.isArray()) {
    if (!speech.isString()) throw JsonTypeError(QStringLiteral("speech"), "text", speech);
    if (!state.bodyKey) throw JsonTypeError(QStringLiteral("speech cannot be deciphered without the body key"));
    QString plain;
    try {
      // A cipher error is rethrown as JsonTypeError, so the caller meets the same error type as
      // for a malformed profile.
      plain = aesDecryptHex(speech.toString(), *state.bodyKey);
    } catch (const CryptoError& e) {
      throw JsonTypeError(QStringLiteral("speech does not decipher: %1").arg(QLatin1String(e.what())));
    }
    const auto parsed = json::parse(plain.toUtf8());
    if (!parsed || !parsed->isObject())
      throw JsonTypeError(QStringLiteral("speech is not a JSON map"));
    const QJsonObject settings = parsed->toObject();
    // This replaces the whole speech configuration, so it has to come before the platform and
    // timeout below, which override single fields and only when they are not empty.
    if (auto azure = objectOrSkip(settings, QStringLiteral("azure")))
      state.speechConfig = SpeechConfig::fromJson(*azure);
    const QString platform = nonEmptyText(settings, QStringLiteral("text_to_speech_platform"));
    if (!platform.isEmpty()) state.speechConfig.text_to_speech_platform = platform;
    const QString timeout = nonEmptyText(settings, QStringLiteral("timeout"));
    if (!timeout.isEmpty()) state.speechConfig.timeout = timeout;
  }

  // Zeroed first, so a profile without a guide, or with a status that is not a number, ends at 0
  // and not at the previous value. A guide sent as a list throws after this reset.
  state.guideStatus = 0;
  if (auto guide = strictObject(data, QStringLiteral("guide"))) {
    const QJsonValue status = guide->value(QStringLiteral("status"));
    if (const auto whole = status.isDouble() ? json::wholeNumber(status.toDouble()) : std::nullopt)
      state.guideStatus = *whole;
  }
  return data;
}

void checkRevel(AppState& state) {
  const ActivityBanner& banner = state.activityBanner.get();
  QJsonObject shown = banner.toJson();
  // Only the logged copy is changed; the banner in the state keeps its full address.
  if (!banner.url.isEmpty()) shown.insert(QStringLiteral("url"), addressForLog(banner.url));
  log("ChatLogic checkRevel ",
      plainMapText(shown, {QStringLiteral("background_color"), QStringLiteral("text_color"),
                                     QStringLiteral("text"), QStringLiteral("url"),
                                     QStringLiteral("close_interval")}));
  // Returns without touching the visibility, so a banner without text leaves that flag as it was.
  if (banner.text.isEmpty()) return;
  // Shown by default and hidden again only by the last line; a stored close time of 0 means there
  // is nothing to wait for.
  state.bannerVisible.set(true);
  const qint64 closedAt = prefs().getInt(QString::fromLatin1(kActivityRevelCloseTimeKey), 0);
  if (closedAt == 0) return;
  if (closedAt > kMaxDateMs || closedAt < -kMaxDateMs) {
    // No time at all: dropped, so a damaged settings file costs one banner, not every start.
    log("ChatLogic checkRevel dropped ", kActivityRevelCloseTimeKey, " outside the date range: ", closedAt);
    prefs().remove(QString::fromLatin1(kActivityRevelCloseTimeKey));
    return;
  }
  // The interval counts in hours. A banner closed at 10,000,000 ms with an interval of 2 stays
  // hidden until 17,200,000; with an interval of 0 it is not held back once the clock has reached
  // the close time.
  if (appClock().wallMs() < closedAt + banner.close_interval * kHourMs) state.bannerVisible.set(false);
}

std::optional<QString> profileLinkAddress(const QString& link) {
  const QString trimmed = link.trimmed();
  if (!isExternalLink(trimmed)) return std::nullopt;
  return trimmed;
}

// A web address wins; failing that, the whole trimmed text must be a mail address whose host has
// at least one dot. The pattern admits no question mark, ampersand or percent sign, so the text
// cannot bring query items of its own into the mailto address.
std::optional<QString> feedbackAddress(const QString& feedback) {
  if (auto web = profileLinkAddress(feedback)) return web;
  static const QRegularExpression kMailAddress(
      QStringLiteral("^[A-Za-z0-9._+\\-]+@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)+$"));
  const QString address = feedback.trimmed();
  if (!kMailAddress.match(address).hasMatch()) return std::nullopt;
  return QStringLiteral("mailto:") + address;
}

// True means that the route to the in-app web page was requested, not that the page has loaded.
bool openProfileLink(const QString& link, const QString& title) {
  const std::optional<QString> address = profileLinkAddress(link);
  Router* router = installedRouter();
  if (!address || !router) {
    log("profile link refused");
    return false;
  }
  RouteArgs args{{QStringLiteral("url"), *address}};
  if (!title.isEmpty()) args.insert(QStringLiteral("title"), title);
  router->toNamed(QStringLiteral("/webview"), args);
  return true;
}

QUrl feedbackMailUrl(const QString& address, const FeedbackMail& mail) {
  // The texts are encoded before they enter the query, because an ampersand in them would
  // otherwise start a new item: "R&D" becomes "R%26D".
  auto encoded = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), encoded(mail.subject));
  query.addQueryItem(QStringLiteral("body"), encoded(mail.body));
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  url.setQuery(query);
  return url;
}

Task<FeedbackOpen> openFeedbackLink(QString title, FeedbackMail mail) {
  const std::optional<QString> address = feedbackAddress(profileLinks().feedback);
  if (!address) {
    log("profile feedback link refused");
    co_return FeedbackOpen::failed;
  }
  // The prefix that feedbackAddress() puts on a mail address selects the mail path; anything else
  // opens in the web page.
  if (!address->startsWith(QLatin1String("mailto:")))
    co_return openProfileLink(*address, title) ? FeedbackOpen::webview : FeedbackOpen::failed;
  // The prefix is cut off again because feedbackMailUrl() sets the scheme itself.
  const QUrl url = feedbackMailUrl(address->mid(int(qstrlen("mailto:"))), mail);
  const LinkLaunch launched = co_await launchExternalLink(url.toString(QUrl::FullyEncoded),
                                                         QStringLiteral("profile feedback"), LinkScope::webOrMail);
  // A declined launch is kept apart from a failed one, so the caller can tell a missing mail
  // program from an error; failed and refused both fall through to the last line.
  switch (launched) {
    case LinkLaunch::opened: co_return FeedbackOpen::mail;
    case LinkLaunch::declined: co_return FeedbackOpen::noMailProgram;
    case LinkLaunch::failed:
    case LinkLaunch::refused: break;
  }
  co_return FeedbackOpen::failed;
}
