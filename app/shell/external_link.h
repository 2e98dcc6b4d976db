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

// What became of a link handed to the launcher.
enum class LinkLaunch {
  opened,    // the launcher took it
  declined,  // the launcher answered false: no program takes such a link
  failed,    // the channel answered an error
  refused,   // the link failed the check and was never handed on
};

bool isExternalLink(const QString& address, LinkScope scope = LinkScope::web);
// Whether the URL launcher says it can open `address` (false for a link that fails the check,
// without asking).
Task<bool> canLaunchExternalLink(QString address, LinkScope scope = LinkScope::web);
// As openExternalLink, telling the ways it can end apart.
Task<LinkLaunch> launchExternalLink(QString address, QString logPrefix, LinkScope scope = LinkScope::web);
// Hands `address` to the URL launcher when isExternalLink holds, logging "<prefix> open" or
// "<prefix> refused" with the address without its query. True when the launcher took it.
Task<bool> openExternalLink(QString address, QString logPrefix, LinkScope scope = LinkScope::web);
