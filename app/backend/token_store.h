#pragma once
// The bearer token: in AppState.tokenInfo while the program runs and, as JSON text under
// TOKEN_CACHE, in the secure-storage plugin (never in the plain settings). Tokens are not
// checked against their expiry before use; only reply codes trigger a refresh.

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"
#include "app/state/app_state.h"

inline const char kTokenCacheKey[] = "TOKEN_CACHE";

// Keeps `token` with its end times (now + expires_in) and waits for the store.
Task<> saveToken(TokenInfo token);
// The token in memory, else the stored one (kept in memory once read); none when nothing is
// stored or the stored text does not parse (logged as "Get Token Error ...").
Task<std::optional<TokenInfo>> loadToken();
// Posts the stored refresh token to "/client/refreshToken" through a refresh client and
// saves the new token. A refusal with a reply code expires the session. None on failure.
// One refresh at a time: the back end retires the pair a refresh replaces, so a second one
// would retire the token the first handed out while requests still carry it. A call while
// one is under way waits for it and takes its result.
Task<std::optional<TokenInfo>> refreshToken();
bool isRefreshingToken();
// How many calls wait for the refresh under way (tests).
int refreshTokenWaiters();

// The `token` map of a login or refresh answer's data, when it is one the client can use: a
// non-empty access_token text, a refresh_token text when present and numbers for the times.
// None otherwise, with the reason in `problem`.
std::optional<TokenInfo> usableToken(const QJsonValue& data, QString* problem);
