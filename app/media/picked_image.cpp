/*
 * Converts a picked picture to and from JSON and empties it; the JSON carries the address, the two
 * sizes and the local file, and no state flags.
 */
#include "app/media/picked_image.h"

#include <QtCore/QJsonValue>

#include "app/core/json.h"

QJsonObject PickedImage::toJson() const {
  return QJsonObject{{QStringLiteral("image"), image},
                     {QStringLiteral("image_width"), image_width},
                     {QStringLiteral("image_height"), image_height},
                     {QStringLiteral("path"), path}};
}

PickedImage PickedImage::fromJson(const QJsonObject& o) {
  PickedImage p;
  p.image = o.value(QLatin1String("image")).toString();
  // A missing size reads as 0, and 640.9 becomes 640.
  p.image_width = json::truncatedTo<int>(o.value(QLatin1String("image_width")).toDouble());
  p.image_height = json::truncatedTo<int>(o.value(QLatin1String("image_height")).toDouble());
  p.path = o.value(QLatin1String("path")).toString();
  return p;
}

// Flags, message and progress keep their values.
void PickedImage::clear() {
  image.clear();
  path.clear();
  image_width = 0;
  image_height = 0;
}
