#pragma once
// State of the "/splash" page: how far start-up has come, shown after "loading ".

#include <QtCore/QString>

#include "app/core/obs.h"

struct SplashState {
  // "1" started, "3" client being reset, "4" checking the network, "5" offline, "6" the
  // connection came back, "7" logging in, "8" login answered, "9" login failed, "10" loading
  // the profile; after the offline dialog the network-error text followed by "(t)".
  Obs<QString> stepText{QStringLiteral("0")};
};
