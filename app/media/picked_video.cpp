/*
 * Converts a picked video to and from JSON, the form that carries it between sessions of a page's
 * data; the state flags are left out, so a video read back has them at their defaults.
 */
#include "app/media/picked_video.h"

#include <QtCore/QJsonValue>
#include <cmath>

#include "app/core/json.h"

QJsonObject PickedVideo::toJson() const {
  return QJsonObject{{QStringLiteral("cover"), cover},
                     {QStringLiteral("video"), video},
                     {QStringLiteral("video_width"), video_width},
                     {QStringLiteral("video_height"), video_height},
                     {QStringLiteral("path_cover"), path_cover},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("duration"),
                      duration ? QJsonValue(qint64(duration->count())) : QJsonValue(QJsonValue::Null)}};
}

PickedVideo PickedVideo::fromJson(const QJsonObject& o) {
  PickedVideo v;
  v.cover = o.value(QLatin1String("cover")).toString();
  v.video = o.value(QLatin1String("video")).toString();
  // The sizes stay doubles but lose their fraction: 719.6 is read as 719.
  v.video_width = std::trunc(o.value(QLatin1String("video_width")).toDouble());
  v.video_height = std::trunc(o.value(QLatin1String("video_height")).toDouble());
  v.path_cover = o.value(QLatin1String("path_cover")).toString();
  v.path = o.value(QLatin1String("path")).toString();
  const QJsonValue d = o.value(QLatin1String("duration"));
  // A missing, null or text duration leaves the field empty; 1500000.7 becomes 1500000
  // microseconds, 1.5 s.
  if (d.isDouble()) v.duration = std::chrono::microseconds(json::truncatedTo<qint64>(d.toDouble()));
  return v;
}
