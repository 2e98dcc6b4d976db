/*
 * Converts a {min, max} object to a pair of ints and back, without checking that min is at most
 * max.
 */
#include "app/state/min_max_limit.h"

#include <cmath>
#include <limits>

#include "app/core/json.h"

namespace {

int limitValue(const QJsonObject& o, const QString& key) {
  // Cuts toward zero on both sides, so -2.9 gives -2.
  const double v = std::trunc(json::number(o, key));
  // Out-of-range or non-finite numbers clamp rather than overflow.
  if (!(v == v)) return 0;
  // Tested before the cast, since converting a double outside int's range is undefined; 3e9 gives
  // 2147483647.
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(v);
}

}  // namespace

MinMaxLimit MinMaxLimit::fromJson(const QJsonObject& o) {
  return MinMaxLimit(limitValue(o, QStringLiteral("min")), limitValue(o, QStringLiteral("max")));
}

QJsonObject MinMaxLimit::toJson() const {
  return QJsonObject{{QStringLiteral("min"), min}, {QStringLiteral("max"), max}};
}
