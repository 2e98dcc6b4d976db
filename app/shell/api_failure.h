#pragma once
// How callers tell the user that a back-end call failed: a warning (code 11005) goes to the
// warning dialog, any other failure's message to a toast. A success, or a failure whose
// message is empty (an 11002 reply after the login sheet), shows nothing.

struct ApiResult;

inline constexpr long long kWarningReplyCode = 11005;

void showApiFailure(const ApiResult& result);
