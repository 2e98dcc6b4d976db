#pragma once
// The AppState of the registered AppLogic, as the client reads it (token, body key, salt,
// started flag, account). The shell installs the lookup, so the client needs no link to it;
// the lookup registers the AppLogic first when none is registered.

#include <functional>
#include <memory>

struct AppState;

using AppStateLookup = std::function<std::shared_ptr<AppState>()>;
void setAppStateLookup(AppStateLookup lookup);
// The state in force; without a lookup, one process-wide state (logged once).
std::shared_ptr<AppState> backendAppState();
