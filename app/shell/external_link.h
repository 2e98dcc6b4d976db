#pragma once
// The one way from the studio to the system's programs: every external link (downloads,
// popups, profile links, feedback, "/webview") goes through here, so one check decides which
// addresses may leave.

#include <QtCore/QString>

#include "app/core/task.h"

enum class LinkScope {
  web,        // http(s) with a host
  webOrMail,  // that, or mailto:
};

bool isExternalLink(const QString& address, LinkScope scope = LinkScope::web);
// Hands `address` to the URL launcher when isExternalLink holds, logging "<prefix> open" or
// "<prefix> refused" with the address without its query. True when the launcher took it.
Task<bool> openExternalLink(QString address, QString logPrefix, LinkScope scope = LinkScope::web);
