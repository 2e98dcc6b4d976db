#pragma once
// The application controller's state: one instance per process, owned by AppLogic and read
// by the back-end client (token, signing material) and by every page (account, started flag,
// the settings the profile delivers).

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <optional>

#include "app/core/obs.h"

// The bearer token the back end issued; stored under TOKEN_CACHE with these keys.
struct TokenInfo {
  QString access_token;
  qint64 expires_in = 0;                  // seconds, as the back end gave it
  qint64 expires_time = 0;                // ms since the epoch; set when saved
  QString refresh_token;
  qint64 refresh_token_expires_in = 0;    // seconds
  qint64 refresh_token_expires_time = 0;  // ms since the epoch; set when saved

  // Texts: missing or null gives ""; numbers: any JSON number truncated, missing gives 0.
  static TokenInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  // The same map with both tokens masked, for log lines.
  QJsonObject toMaskedJson() const;
  bool operator==(const TokenInfo&) const = default;
};

// The profile's records read their fields tolerantly (missing or null gives the default;
// numbers are any JSON number, truncated) and strictly for a present value of the wrong kind
// (a number where a text belongs raises JsonTypeError). toJson writes the same keys in order.

// The account of the profile (key `account_info`).
struct AccountInfo {
  QString account_id;
  QString username;
  QString avatar;
  QString credits = QStringLiteral("0");  // the credits balance, as text

  static AccountInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const AccountInfo&) const = default;
};

// The account-management switches of the profile (key `account_manage`). verify_phone -1
// means that no profile has arrived yet; after any profile it is never -1.
struct AccountManage {
  QString show_phone;
  qint64 verify_phone = -1;
  qint64 modify_phone = 0;
  qint64 switch_account = 0;
  qint64 delete_account = 0;

  // Missing switches give 0.
  static AccountManage fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const AccountManage&) const = default;
};

// The activity banner of the profile (key `social_activity`).
struct ActivityBanner {
  QString background_color;
  QString text_color;
  QString text;
  QString url;
  qint64 close_interval = 0;  // hours

  static ActivityBanner fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ActivityBanner&) const = default;
};

// The speech settings of the profile (the deciphered `speech` value's `azure` map). `key` is
// a credential of the speech service: never logged or stored.
struct SpeechConfig {
  QString text_to_speech_platform = QStringLiteral("system");
  QString timeout = QStringLiteral("2000");
  QString key;
  QString region;
  QString female_voice_name;
  QString male_voice_name;

  // Every missing key gives "" (so the fresh record's "system" and "2000" too).
  static SpeechConfig fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const SpeechConfig&) const = default;
};

enum class Orientation { portrait, landscape };

struct AppState {
  // The last application lifecycle state the root recorded ("resumed", "inactive", ...);
  // none until the first is recorded.
  std::optional<QString> lifecycleState;
  // The request signer's body key and signing salt; unset until AppLogic's start step has
  // built them from the settings. Never logged.
  std::optional<QString> bodyKey;
  std::optional<QString> signSalt;
  // The device login reported `is_audit` other than 0.
  bool isAudit = false;
  // The desktop layout; the root sets it on every layout pass.
  bool isWideLayout = false;
  // True once the splash has left for "/guide" or "/nav"; false again on session expiry.
  Obs<bool> isStarted{false};
  Obs<Orientation> orientation{Orientation::portrait};
  // The token in memory; none until loaded or saved, none again after the session clears.
  std::optional<TokenInfo> tokenInfo;
  Obs<AccountInfo> accountInfo;
  Obs<AccountManage> accountManage;
  Obs<ActivityBanner> activityBanner;
  Obs<bool> bannerVisible{false};
  qint64 botSessionInterval = 0;
  // Rating-prompt thresholds; -1 until the profile gives them.
  qint64 ratingIntervalDays = -1;
  qint64 ratingChatCount = -1;
  SpeechConfig speechConfig;
  // The first-run guide shows only when this is at least 1.
  qint64 guideStatus = 0;
  Obs<bool> watermarkOn{true};
  // The page area's left edge (side bar + divider) once the frame shows its side bar; the
  // frame writes it for pages that lay out against the window's width.
  double contentLeftInset = 0;
};

// The customer-service link of the profile (key `wx_kefu`).
struct WxKefu {
  QString corp_id;
  QString url;
  QString link_type;
  bool operator==(const WxKefu&) const = default;
};

// The link texts the profile delivers for the settings and chat pages: process-wide, empty at
// start, never stored on disk. They are back-end texts: open them only through the checks of
// app/shell/profile.h.
struct ProfileLinks {
  QString feedback;  // a web address, or else an e-mail address
  QString contact_us;
  QString other_platform;
  QString algorithm;
  QString other_platform2;
  std::optional<WxKefu> wxKefu;
  bool operator==(const ProfileLinks&) const = default;
};

ProfileLinks& profileLinks();
