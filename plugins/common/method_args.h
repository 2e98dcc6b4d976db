#pragma once
// Readers for the argument map of a method call. Callers send maps whose null entries may
// already be removed, so an absent key and a null value read the same.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>

namespace tavrin::plugins {

// The call's arguments as a map; anything that is not a map reads as an empty map.
QVariantMap argMap(const QVariant& args);

// A number under `key`, or nothing when absent, null or not a number.
std::optional<double> argNumber(const QVariantMap& args, const QString& key);
bool argBool(const QVariantMap& args, const QString& key, bool fallback);
QString argString(const QVariantMap& args, const QString& key);

}  // namespace tavrin::plugins
