#pragma once
// The bearer token: in AppState.tokenInfo while the program runs and, as JSON text under
// TOKEN_CACHE, in the secure-storage plugin (never in the plain settings). Tokens are not
// checked against their expiry before use; only reply codes trigger a refresh.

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
Task<std::optional<TokenInfo>> refreshToken();
