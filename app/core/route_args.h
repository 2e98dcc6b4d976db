#pragma once
// Route arguments: the map passed when a named route is pushed. Records travel as a QVariant
// of a std::shared_ptr or of a registered value type; routeArg<T> casts strictly, like the
// start hooks expect: a present value of another type raises RouteArgCastError.

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

using RouteArgs = QVariantMap;
// Identifies one pushed route; 0 is "no route".
using RouteId = quint64;

class RouteArgCastError : public std::runtime_error {
 public:
  RouteArgCastError(const QString& key, const char* expected, const QVariant& got);
  const QString& key() const { return key_; }

 private:
  QString key_;
};

namespace routedetail {
bool isIntegral(const QVariant& v);
bool fitsInt(const QVariant& v, qint64 min, qint64 max);
// Logs "<what> error <reason>".
void logArgError(const char* what, const std::exception& e);
}  // namespace routedetail

// The argument under `key` as a T; nullopt when it is absent or null.
template <typename T>
std::optional<T> routeArg(const RouteArgs& args, const QString& key) {
  const auto it = args.constFind(key);
  if (it == args.constEnd() || it->isNull()) return std::nullopt;
  const QVariant& v = *it;
  if (v.metaType() == QMetaType::fromType<T>()) return v.value<T>();
  // Whole numbers cross as int or qint64 depending on who built the map; that is no type error.
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (routedetail::isIntegral(v) &&
        routedetail::fitsInt(v, qint64(std::numeric_limits<T>::min()),
                             std::is_unsigned_v<T> && sizeof(T) >= 8
                                 ? std::numeric_limits<qint64>::max()
                                 : qint64(std::numeric_limits<T>::max())))
      return T(v.toLongLong());
  } else if constexpr (std::is_floating_point_v<T>) {
    if (routedetail::isIntegral(v)) return T(v.toLongLong());
  }
  throw RouteArgCastError(key, QMetaType::fromType<T>().name(), v);
}

// routeArg for a page that opens without the argument when it has another type: the error is
// logged as "<what> error <reason>" and the argument read as absent.
template <typename T>
std::optional<T> routeArgOrLogged(const RouteArgs& args, const QString& key, const char* what) {
  try {
    return routeArg<T>(args, key);
  } catch (const std::exception& e) {
    routedetail::logArgError(what, e);
    return std::nullopt;
  }
}
