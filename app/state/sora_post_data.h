#pragma once
// The post data of the first/last-frame and image-to-video generators, which is also their
// renew data (the example sheet, the work page and the inspiration detail hand it over as
// a JSON map).

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

// Both records: texts "" and sizes [] when missing; the four model arguments stay unset when
// missing or null and must be texts when present (JsonTypeError otherwise); size lists are
// numbers turned into whole numbers toward zero.
struct SoraFramesPostData {
  QString image_num;
  QString image_url;
  QString image_url2;
  QList<int> image_size;
  QList<int> image_size2;
  QString prompt;
  QString model_id;
  std::optional<QString> sound;
  std::optional<QString> duration;
  std::optional<QString> resolution;
  std::optional<QString> aspect_ratio;

  static SoraFramesPostData initDefaults() { return {}; }
  static SoraFramesPostData fromJson(const QJsonObject& o);
  // The arguments only when set.
  QJsonObject toJson() const;
  // The keys in their wire order (the arguments included).
  static const QStringList& keys();
  bool operator==(const SoraFramesPostData&) const = default;
};

// The same fields with `gen_method` between `prompt` and `model_id`.
struct SoraImagePostData {
  QString image_num;
  QString image_url;
  QString image_url2;
  QList<int> image_size;
  QList<int> image_size2;
  QString prompt;
  QString gen_method;
  QString model_id;
  std::optional<QString> sound;
  std::optional<QString> duration;
  std::optional<QString> resolution;
  std::optional<QString> aspect_ratio;

  static SoraImagePostData initDefaults() { return {}; }
  static SoraImagePostData fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();
  bool operator==(const SoraImagePostData&) const = default;
};
