#pragma once
// The key under which a network picture is kept in the picture cache.

#include <QtCore/QString>

// Scheme, "://", host, "/" and path: the query and the fragment are dropped, so one picture
// reached with different queries shares one cache entry. The path keeps its leading "/", so
// the key has two slashes after the host ("https://h//a/b.png"); stored entries use that
// form, so it stays. The picture itself is always loaded from the full address.
QString urlWithoutQuery(const QString& url);
