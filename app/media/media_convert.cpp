/*
 * Converts between the app's values and ffmpeg's texts, computes progress fractions and keeps one
 * stored switch. Unreadable text raises nothing: a bit rate becomes 0 and a frame rate -1.
 */
#include "app/media/media_convert.h"

#include <QtCore/QStringList>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/prefs.h"

int qualityToQscale(int quality) {
  // The cast drops the fraction: 80 gives 21 / 3.25 = 6.46, so 6. 100 gives 0, which the clamp
  // lifts to 1.
  const int q = static_cast<int>((101 - quality) / 3.25);
  return std::clamp(q, 1, 31);
}

QString formatDurationHms(std::chrono::microseconds duration) {
  const qint64 u = duration.count();
  // 3725 seconds give 1 hour, 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds: "01:02:05".
  const qint64 hours = u / 3'600'000'000LL;
  const qint64 minutes = u / 60'000'000LL - hours * 60;
  const qint64 seconds = u / 1'000'000LL - (u / 60'000'000LL) * 60;
  auto two = [](qint64 v) { return QString::number(v).rightJustified(2, u'0'); };
  return two(hours) + u':' + two(minutes) + u':' + two(seconds);
}

double parseBitRate(const QVariant& value) {
  QString text = value.isNull() ? QString() : value.toString();
  if (text.isEmpty()) return 0;
  double factor = 1;
  if (text.endsWith(u'k'))
    factor = 1000;
  else if (text.endsWith(u'm'))
    factor = 1'000'000;
  text.remove(u'm').remove(u'k').remove(u'b');
  bool ok = false;
  const double number = text.toDouble(&ok);
  return ok ? number * factor : 0;
}

double parseFrameRate(const std::optional<QString>& text) {
  log("解析帧率: ", text ? *text : QStringLiteral("null"));
  if (!text) return -1;
  if (!text->contains(u'/')) {
    bool ok = false;
    const double v = text->toDouble(&ok);
    return ok ? v : -1;
  }
  const QStringList parts = text->split(u'/');
  if (parts.size() != 2) return -1;
  const double a = parts[0].toDouble();
  const double b = parts[1].toDouble();
  if (a == 0 || b == 0) return -1;
  return a / b;
}

// An absent key reads as -1, which counts as enabled.
bool isHwAccelEnabled() { return prefs().getInt(QLatin1String(kHwAccelKey), -1) < 2; }

void disableHwAccel() { prefs().setInt(QLatin1String(kHwAccelKey), 2); }

double transcodeProgress(double writtenMs, double partMs) {
  if (partMs <= 0) return 0;
  return 0.7 * (writtenMs / partMs);
}

double uploadProgress(qint64 sent, qint64 total, double base) {
  if (total <= 0) return base;
  // With base 0.7, half sent gives 0.7 + 0.5 * 0.2 = 0.8.
  return base + (double(sent) / double(total)) * (1 - base - 0.1);
}
