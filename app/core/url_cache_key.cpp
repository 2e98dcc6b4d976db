/*
 * Parses the address and joins its encoded parts into one picture cache key.
 */
#include "app/core/url_cache_key.h"

#include <QtCore/QUrl>

QString urlWithoutQuery(const QString& url) {
  const QUrl parsed(url);
  return parsed.scheme() + QStringLiteral("://") + parsed.host(QUrl::FullyEncoded) +
         QStringLiteral("/") + parsed.path(QUrl::FullyEncoded);
}
