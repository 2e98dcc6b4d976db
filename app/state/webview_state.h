#pragma once
// State of the "/webview" page: the address it hands to the system browser and its title.

#include <QtCore/QString>

#include "app/core/obs.h"

struct WebViewState {
  QString title;
  QString url;
  bool ownTitle = true;        // false when the caller passed a title
  Obs<bool> hasHistory{false};  // an embedded view could step back; nothing sets it here
  Obs<int> progress{-1};        // an embedded view's loading progress; nothing changes it here
};
