/*
 * Checks outgoing addresses and passes the accepted ones to the url_launcher channel.
 * isExternalLink() is the shared gate: both channel calls ask it first, so a refused address never
 * reaches the launcher. openExternalLink() only reduces the outcome to a bool.
 */
#include "app/shell/external_link.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include "app/core/channel.h"
#include "app/core/log.h"

namespace {

// A bare "mailto:" has an empty path and does not count.
bool isMailLink(const QUrl& url) {
  return url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 && !url.path().isEmpty();
}

}  // namespace

bool isExternalLink(const QString& address, LinkScope scope) {
  // Strict mode rejects a malformed address where tolerant parsing would repair it.
  const QUrl parsed(address, QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !parsed.host().isEmpty();
  return scope == LinkScope::webOrMail && isMailLink(parsed);
}

Task<bool> openExternalLink(QString address, QString logPrefix, LinkScope scope) {
  const LinkLaunch launched = co_await launchExternalLink(std::move(address), std::move(logPrefix), scope);
  co_return launched == LinkLaunch::opened;
}

Task<bool> canLaunchExternalLink(QString address, LinkScope scope) {
  if (!isExternalLink(address, scope)) co_return false;
  QVariantMap args;
  // Parsed in the same mode as the check, so what was checked is what is sent, percent-encoded.
  args.insert(QStringLiteral("url"), QUrl(address, QUrl::StrictMode).toString(QUrl::FullyEncoded));
  const ChannelResult r = co_await channel(QStringLiteral("url_launcher")).invoke(QStringLiteral("canLaunch"), args);
  co_return r.ok && r.value.toBool();
}

Task<LinkLaunch> launchExternalLink(QString address, QString logPrefix, LinkScope scope) {
  if (!isExternalLink(address, scope)) {
    log(logPrefix, " refused ", address.isEmpty() ? QStringLiteral("(empty)") : addressForLog(address));
    co_return LinkLaunch::refused;
  }
  const QUrl parsed(address, QUrl::StrictMode);
  log(logPrefix, " open ", addressForLog(address));
  QVariantMap args;
  args.insert(QStringLiteral("url"), parsed.toString(QUrl::FullyEncoded));
  // A mail address goes to the mail program; a web address to the browser.
  args.insert(QStringLiteral("mode"), isMailLink(parsed) ? QStringLiteral("externalApplication")
                                                         : QStringLiteral("platformDefault"));
  const ChannelResult r = co_await channel(QStringLiteral("url_launcher")).invoke(QStringLiteral("launch"), args);
  // An error from the channel is kept apart from an answer of false, which ends as declined.
  if (!r.ok) {
    log(logPrefix, " launch failed ", r.error.code);
    co_return LinkLaunch::failed;
  }
  co_return r.value.toBool() ? LinkLaunch::opened : LinkLaunch::declined;
}
