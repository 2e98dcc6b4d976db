#pragma once
// The application controller's state: one instance per process, owned by AppLogic and read
// by the back-end client (token, signing material) and by every page (account, started flag).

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

// The account of the profile (key `account_info`).
struct AccountInfo {
  QString account_id;
  QString username;
  QString avatar;
  QString credits = QStringLiteral("0");

  static AccountInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const AccountInfo&) const = default;
};

struct AppState {
  // The request signer's body key and signing salt; unset until AppLogic's start step has
  // built them from the settings. Never logged.
  std::optional<QString> bodyKey;
  std::optional<QString> signSalt;
  // True once the splash has left for "/guide" or "/nav"; false again on session expiry.
  Obs<bool> isStarted{false};
  // The token in memory; none until loaded or saved, none again after the session clears.
  std::optional<TokenInfo> tokenInfo;
  Obs<AccountInfo> accountInfo;
};
