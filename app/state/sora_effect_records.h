#pragma once
// The video-effects generator's records: the picture count, one offered effect and the
// submission body (also the page's renew data).

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The one/two-picture choice: "1" or "2"; the key of the crop-ratio map.
struct ImageCountType {
  QString value = QStringLiteral("1");
  static ImageCountType one() { return {QStringLiteral("1")}; }
  static ImageCountType two() { return {QStringLiteral("2")}; }
  bool isTwo() const { return value == QLatin1String("2"); }
  bool operator==(const ImageCountType&) const = default;
  bool operator<(const ImageCountType& o) const { return value < o.value; }
};

struct VideoEffectItem {
  QString effect_id;
  QString name;
  QString image_num;  // "1", "2", "1,2" or "2,1"
  QString image_url;

  // Texts only: a missing key reads "", a value of another kind raises JsonTypeError.
  static VideoEffectItem fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const VideoEffectItem&) const = default;
};

// The body of "/tweetSora/image2effectSubmit", in wire order.
struct SoraEffectPostData {
  QString image_num;
  QString image_url;
  QString image_url2;
  QList<int> image_size;
  QList<int> image_size2;
  QString gen_method = QStringLiteral("effect");
  QString effect_id;
  QString from;

  static SoraEffectPostData initDefaults() { return {}; }
  // Missing or null texts keep their defaults; sizes are numbers made whole toward zero.
  static SoraEffectPostData fromJson(const QJsonObject& o);
  // All eight keys.
  QJsonObject toJson() const;
  static const QStringList& keys();
  bool operator==(const SoraEffectPostData&) const = default;
};
