/*
 * Implements the header list, the joining of addresses and the encoding of forms that requests and
 * replies rely on. ApiRequest::encodedForm() turns the sorted fields into the body to send, taking
 * each value's text from formValueText().
 */
#include "app/backend/http_types.h"

#include <QtCore/QUrl>

#include "app/core/json.h"

namespace {
bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

void HeaderList::set(const QByteArray& name, const QByteArray& value) {
  // Removing first means a replaced header moves to the end: after A and B, setting A again gives
  // B, A.
  remove(name);
  items_.append({name, value});
}

void HeaderList::add(const QByteArray& name, const QByteArray& value) { items_.append({name, value}); }

void HeaderList::remove(const QByteArray& name) {
  items_.removeIf([&](const auto& item) { return sameName(item.first, name); });
}

bool HeaderList::contains(const QByteArray& name) const { return value(name).has_value(); }

std::optional<QByteArray> HeaderList::value(const QByteArray& name) const {
  for (const auto& item : items_)
    if (sameName(item.first, name)) return item.second;
  return std::nullopt;
}

std::optional<QByteArray> HeaderList::firstValue(const QByteArray& name) const {
  const auto v = value(name);
  if (!v) return std::nullopt;
  const qsizetype comma = v->indexOf(',');
  // "a , b" gives "a"; a value starting with a comma gives an empty text, not nullopt.
  return (comma < 0 ? *v : v->left(comma)).trimmed();
}

QString joinUrl(const QString& baseUrl, const QString& path) {
  if (path.startsWith(QLatin1String("http:")) || path.startsWith(QLatin1String("https:"))) return path;
  const QString joined = baseUrl + path;
  // A second ":/", as when a query holds another address, leaves the joined text untouched, so
  // that inner address keeps its slashes.
  if (joined.count(QLatin1String(":/")) != 1) return joined;
  // `at` lies between the two slashes of "://". `previous` starts out null, so the second slash is
  // kept, while a base ending in "/" plus "/a//b" ends in "/a/b".
  const qsizetype at = joined.indexOf(QLatin1String(":/")) + 2;
  QString out = joined.left(at);
  out.reserve(joined.size());
  QChar previous;
  for (qsizetype i = at; i < joined.size(); ++i) {
    const QChar c = joined[i];
    if (c == QLatin1Char('/') && previous == QLatin1Char('/') && i > at) continue;
    out += c;
    previous = c;
  }
  return out;
}

QString ApiRequest::url() const { return joinUrl(baseUrl, path); }

QString formValueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
  if (v.isDouble()) return json::numberText(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromUtf8(json::compact(v));
}

QByteArray ApiRequest::encodedForm() const {
  QByteArray out;
  for (const auto& [key, value] : form) {
    // Every pair adds at least "=", so an empty `out` means the first pair.
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(key);
    out += '=';
    // A null field keeps its key with nothing after it, such as "body=", instead of the text
    // "null" that formValueText() would give.
    if (!value.isNull() && !value.isUndefined()) out += QUrl::toPercentEncoding(formValueText(value));
  }
  return out;
}

QString failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case FailureKind::sendTimeout: return QStringLiteral("sendTimeout");
    case FailureKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case FailureKind::badCertificate: return QStringLiteral("badCertificate");
    case FailureKind::badResponse: return QStringLiteral("badResponse");
    case FailureKind::cancel: return QStringLiteral("cancel");
    case FailureKind::connectionError: return QStringLiteral("connectionError");
    case FailureKind::unknown: break;
  }
  return QStringLiteral("unknown");
}
