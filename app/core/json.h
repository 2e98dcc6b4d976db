#pragma once
// Tolerant JSON readers: a missing or null key gives the default; a present value of the
// wrong type raises JsonTypeError (which the fetch guard catches and logs). The *Loose
// readers also accept a number written as text and the other way round, for fields the
// back end sends either way.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

class JsonTypeError : public std::runtime_error {
 public:
  JsonTypeError(const QString& key, const char* expected, const QJsonValue& got);
  explicit JsonTypeError(const QString& message);
};

namespace json {

// A JSON number as a whole 64-bit number: nothing for a fraction, NaN, an infinity or a
// value past the range (casting those is undefined, and the back end may send any number).
std::optional<qint64> wholeNumber(double d);
// A JSON number toward zero, held to T's range (NaN gives 0), for fields that drop fractions.
template <typename T>
T truncatedTo(double d) {
  static_assert(std::is_integral_v<T>);
  if (d != d) return 0;
  if (d <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (d >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(d);
}

QString text(const QJsonObject& o, const QString& key, const QString& def = {});
qint64 integer(const QJsonObject& o, const QString& key, qint64 def = 0);
double number(const QJsonObject& o, const QString& key, double def = 0);
bool boolean(const QJsonObject& o, const QString& key, bool def = false);
QJsonObject object(const QJsonObject& o, const QString& key);
QJsonArray array(const QJsonObject& o, const QString& key);

// Text, or a number/bool written as text ("12", "true"); other kinds give `def`.
QString textLoose(const QJsonObject& o, const QString& key, const QString& def = {});
// A number, or text holding a whole number; anything else gives `def`.
qint64 integerLoose(const QJsonObject& o, const QString& key, qint64 def = 0);
double numberLoose(const QJsonObject& o, const QString& key, double def = 0);

// The text of a JSON number as the back end writes it: whole numbers without ".0".
QString numberText(double v);
// Parses a JSON document; nullopt when it is not JSON.
std::optional<QJsonValue> parse(const QByteArray& bytes);
QByteArray compact(const QJsonValue& v);
QByteArray compact(const QJsonObject& o);
// The compact form as text (log lines, tracking fields); an absent map is "null".
QString compactText(const QJsonObject& o);
QString compactText(const std::optional<QVariantMap>& data);

// A decimal in the shortest text that reads back the same, with ".0" after a whole number
// (36 gives "36.0"), for texts another page compares byte by byte.
QString decimalText(double v);

// A JSON map written with its keys in the order they were added (QJsonObject sorts them).
class OrderedMap {
 public:
  OrderedMap& text(const QString& key, const QString& value);
  OrderedMap& decimal(const QString& key, double value);
  OrderedMap& integer(const QString& key, qint64 value);
  // `jsonText` as it stands: a nested map or list written in its own order.
  OrderedMap& raw(const QString& key, const QString& jsonText);
  // The compact JSON text.
  QString toText() const;

 private:
  QString body_;
};

}  // namespace json

// For records read and written field by field from one list X(field) X(field)...: the field
// as text in `fromJson` (record `r`, object `o`; missing or null gives "") and in `toJson`
// (object `o`).
#define TAVRIN_JSON_READ_TEXT(f) r.f = json::text(o, QStringLiteral(#f));
#define TAVRIN_JSON_WRITE_TEXT(f) o.insert(QStringLiteral(#f), f);

// `fromJson` and `toJson` of a record whose fields, listed by FIELDS(X), are all texts.
#define TAVRIN_JSON_TEXT_RECORD(Type, FIELDS) \
  Type Type::fromJson(const QJsonObject& o) { \
    Type r;                                   \
    FIELDS(TAVRIN_JSON_READ_TEXT)             \
    return r;                                 \
  }                                           \
  QJsonObject Type::toJson() const {          \
    QJsonObject o;                            \
    FIELDS(TAVRIN_JSON_WRITE_TEXT)            \
    return o;                                 \
  }
