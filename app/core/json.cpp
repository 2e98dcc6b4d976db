/*
 * Reads typed fields out of JSON objects and writes values back as compact text. The strict
 * readers share one path: look the key up, give the default when it is absent, throw JsonTypeError
 * when the kind is wrong. The Loose readers convert what they can and otherwise give the default,
 * without throwing. Writing goes through QJsonDocument, except that OrderedMap joins its entries
 * by hand, since QJsonObject would sort them.
 */
#include "app/core/json.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>
#include <cmath>

namespace {

const char* kindName(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "bool";
    case QJsonValue::Double: return "number";
    case QJsonValue::String: return "text";
    case QJsonValue::Array: return "list";
    case QJsonValue::Object: return "map";
    default: return "undefined";
  }
}

// QJsonObject::value gives an undefined value for a missing key, so a missing key and an explicit
// null are treated alike.
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

}  // namespace

// A text found under "id" where an integer was wanted reads "type 'text' is not a subtype of type
// 'int' (key id)". All three values go in through one arg call, so a "%1" inside the key is not
// replaced in its turn.
JsonTypeError::JsonTypeError(const QString& key, const char* expected, const QJsonValue& got)
    : std::runtime_error(QStringLiteral("type '%1' is not a subtype of type '%2' (key %3)")
                             .arg(QLatin1String(kindName(got)), QLatin1String(expected), key)
                             .toStdString()) {}

JsonTypeError::JsonTypeError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace json {

QString text(const QJsonObject& o, const QString& key, const QString& def) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return def;
  if (!v.isString()) throw JsonTypeError(key, "text", v);
  return v.toString();
}

// The lower bound is included and the upper one is not: -2^63 is the smallest qint64, while 2^63
// is one past the largest. So 3.0 gives 3, and 3.5 gives nothing.
std::optional<qint64> wholeNumber(double d) {
  // 2^63 is exact as a double; every whole double below it and from -2^63 up fits.
  if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
    return std::nullopt;
  return qint64(d);
}

qint64 integer(const QJsonObject& o, const QString& key, qint64 def) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return def;
  if (!v.isDouble()) throw JsonTypeError(key, "int", v);
  const auto whole = wholeNumber(v.toDouble());
  // A number can still fail here: 12.0 reads as 12, but 12.5 throws, reported as 'number' against
  // 'int'.
  if (!whole) throw JsonTypeError(key, "int", v);
  return *whole;
}

double number(const QJsonObject& o, const QString& key, double def) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return def;
  if (!v.isDouble()) throw JsonTypeError(key, "double", v);
  return v.toDouble();
}

bool boolean(const QJsonObject& o, const QString& key, bool def) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return def;
  if (!v.isBool()) throw JsonTypeError(key, "bool", v);
  return v.toBool();
}

QJsonObject object(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return {};
  if (!v.isObject()) throw JsonTypeError(key, "map", v);
  return v.toObject();
}

QJsonArray array(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return {};
  if (!v.isArray()) throw JsonTypeError(key, "list", v);
  return v.toArray();
}

// The bound is 2^53, below which the cast to qint64 and its digits are exact: 12.0 gives "12".
// Other values get 17 significant digits, enough to read back the same double, though 0.1 then
// shows as "0.10000000000000001".
QString numberText(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.007199254740992e15)
    return QString::number(qint64(v));
  return QString::number(v, 'g', 17);
}

QString textLoose(const QJsonObject& o, const QString& key, const QString& def) {
  const QJsonValue v = o.value(key);
  if (v.isString()) return v.toString();
  if (v.isDouble()) return numberText(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return def;
}

// The number 42.0 and the text " 42 " both give 42, but the text "42.0" gives `def`, because
// toLongLong takes no decimal point.
qint64 integerLoose(const QJsonObject& o, const QString& key, qint64 def) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) {
    return wholeNumber(v.toDouble()).value_or(def);
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : def;
  }
  return def;
}

double numberLoose(const QJsonObject& o, const QString& key, double def) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double n = v.toString().trimmed().toDouble(&ok);
    return ok ? n : def;
  }
  return def;
}

std::optional<QJsonValue> parse(const QByteArray& bytes) {
  QJsonParseError err{};
  // Wrap so that a bare value ("12", "\"x\"") parses too.
  const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]", &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  const QJsonArray a = doc.array();
  // Empty input becomes "[]" and "1,2" becomes a list of two; neither is a single JSON value,
  // though the wrapped text parses.
  if (a.size() != 1) return std::nullopt;
  return a.at(0);
}

QByteArray compact(const QJsonValue& v) {
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  // A document holds only a map or a list at its top, so a scalar is written inside a one-element
  // list and the two brackets are cut off: ["x"] leaves "x" with its quotes.
  QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QString compactText(const QJsonObject& o) { return QString::fromUtf8(compact(o)); }

QString compactText(const std::optional<QVariantMap>& data) {
  if (!data) return QStringLiteral("null");
  return compactText(QJsonObject::fromVariantMap(*data));
}

}  // namespace json

namespace json {

QString decimalText(double v) {
  QString t = QString::number(v, 'g', QLocale::FloatingPointShortest);
  // An exponent already marks a decimal, and the "n" test catches both "nan" and "inf", so none of
  // these gets ".0" added.
  if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')) && !t.contains(QLatin1Char('n')))
    t += QStringLiteral(".0");
  return t;
}

namespace {

// Leaves the escaping of quotes, backslashes and control characters to QJsonDocument, for keys as
// well as values.
QString quotedJsonText(const QString& value) {
  const QByteArray one = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(one.mid(1, one.size() - 2));
}

}  // namespace

// `body_` holds the entries without the outer braces, so it is empty just before the first entry
// and a comma goes before each later one. Adding text "a" = "x" and then decimal "b" = 36 makes
// "a":"x","b":36.0. A key added twice is written twice.
OrderedMap& OrderedMap::text(const QString& key, const QString& value) {
  if (!body_.isEmpty()) body_ += QLatin1Char(',');
  body_ += quotedJsonText(key) + QLatin1Char(':') + quotedJsonText(value);
  return *this;
}

OrderedMap& OrderedMap::decimal(const QString& key, double value) {
  if (!body_.isEmpty()) body_ += QLatin1Char(',');
  body_ += quotedJsonText(key) + QLatin1Char(':') + decimalText(value);
  return *this;
}

OrderedMap& OrderedMap::integer(const QString& key, qint64 value) {
  return raw(key, QString::number(value));
}

// Nothing checks or escapes `jsonText`; it must be one complete JSON value, or the whole map
// becomes unreadable.
OrderedMap& OrderedMap::raw(const QString& key, const QString& jsonText) {
  if (!body_.isEmpty()) body_ += QLatin1Char(',');
  body_ += quotedJsonText(key) + QLatin1Char(':') + jsonText;
  return *this;
}

QString OrderedMap::toText() const { return QLatin1Char('{') + body_ + QLatin1Char('}'); }

}  // namespace json
