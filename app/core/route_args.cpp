/*
 * Holds the non-template half of strict argument reading: the error text with key, expected and
 * received type, and the checks by which routeArg accepts a whole number of another integer type.
 */
#include "app/core/route_args.h"

#include "app/core/log.h"

namespace {
QString describe(const QVariant& v) {
  const char* name = v.metaType().name();
  return QString::fromUtf8(name ? name : "unknown");
}
}  // namespace

RouteArgCastError::RouteArgCastError(const QString& key, const char* expected, const QVariant& got)
    : std::runtime_error(QStringLiteral("route argument %1: expected %2, got %3")
                             .arg(key, QString::fromUtf8(expected), describe(got))
                             .toStdString()),
      key_(key) {}

namespace routedetail {

void logArgError(const char* what, const std::exception& e) { log(what, " error ", QString::fromUtf8(e.what())); }

bool isIntegral(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// Unsigned values are compared as unsigned: 18446744073709551615 read as a qint64 would be -1 and
// pass for an int. `max` must not be negative, or its cast would let nearly everything through.
bool fitsInt(const QVariant& v, qint64 min, qint64 max) {
  if (v.metaType().id() == QMetaType::ULongLong || v.metaType().id() == QMetaType::ULong) {
    const quint64 u = v.toULongLong();
    return u <= quint64(max);
  }
  const qint64 s = v.toLongLong();
  return s >= min && s <= max;
}

}  // namespace routedetail
