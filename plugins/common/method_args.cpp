/*
 * Reads method call arguments by checking the type stored in the QVariant, without converting
 * between kinds, so a value of the wrong type reads like a missing one.
 */
#include "common/method_args.h"

namespace tavrin::plugins {

QVariantMap argMap(const QVariant& args) {
  return args.typeId() == QMetaType::QVariantMap ? args.toMap() : QVariantMap{};
}

// An integer 5 gives 5.0, while the text "5" gives nothing. Integers beyond 2^53 may be rounded.
std::optional<double> argNumber(const QVariantMap& args, const QString& key) {
  const QVariant v = args.value(key);
  if (!v.isValid() || v.isNull()) return std::nullopt;
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return v.toDouble();
    default:
      return std::nullopt;
  }
}

// The numbers 0 and 1 are not booleans here and give the fallback.
bool argBool(const QVariantMap& args, const QString& key, bool fallback) {
  const QVariant v = args.value(key);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  return fallback;
}

QString argString(const QVariantMap& args, const QString& key) {
  const QVariant v = args.value(key);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

}  // namespace tavrin::plugins
