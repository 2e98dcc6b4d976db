/*
 * Reads a configured limit from JSON and keeps the extraction progress as two process-wide
 * observables, which the setters and the tick write and every caller shares.
 */
#include "app/state/extract_state.h"

#include <QtCore/QJsonValue>
#include <algorithm>
#include <cmath>

#include "app/core/json.h"

AudioExtractLimit AudioExtractLimit::fromJson(const QJsonObject& o) {
  AudioExtractLimit l;
  const QJsonValue limit = o.value(QStringLiteral("limit"));
  if (!limit.isUndefined() && !limit.isNull()) {
    if (!limit.isDouble()) throw JsonTypeError(QStringLiteral("limit"), "number", limit);
    const double v = std::trunc(limit.toDouble());
    // Clamped before the cast because converting a double outside int's range is undefined: 2.9
    // gives 2, 3e9 gives 2147483647.
    l.limit = int(std::clamp(v, -2147483648.0, 2147483647.0));
  }
  const QJsonValue text = o.value(QStringLiteral("text"));
  // Unlike the limit, a text of another kind is ignored and leaves "".
  if (text.isString()) l.text = text.toString();
  return l;
}

QJsonObject AudioExtractLimit::toJson() const {
  return {{QStringLiteral("limit"), limit}, {QStringLiteral("text"), text}};
}

Obs<double>& extractProgress() {
  static Obs<double> value{0.0};
  return value;
}

Obs<QString>& extractProgressMessage() {
  static Obs<QString> value;
  return value;
}

// The tick passes through here too, so 0.995 ends at 1.
void setExtractProgress(double value) { extractProgress().set(std::clamp(value, 0.0, 1.0)); }

void setExtractProgressText(const QString& text) { extractProgressMessage().set(text); }

void tickExtractProgress() { setExtractProgress(std::min(1.0, extractProgress().get() + 0.01)); }
