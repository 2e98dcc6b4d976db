#pragma once
// The painting configuration records (models, sizes, ready prompts, styles) and the two
// painting post-data records, which are also the renew data of a painting.
//
// Reading is tolerant: a missing or null key gives "" (or an empty list); a text key holding
// another kind raises JsonTypeError. Writers emit every key in a fixed order; the written
// maps are the request bodies and the log text.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

// A painting model ("model_config").
struct PaintModel {
  QString model;  // goes into the post data; "model_sd" is the one model that takes a style
  QString name;
  QString desc;
  QString credits_type;  // the cost kind asked when the model is chosen
  QString provider;

  static PaintModel fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PaintModel&) const = default;
};

inline constexpr const char* kStyleModel = "model_sd";

// A picture size ("size_config").
struct PaintSize {
  QString size_id;
  QString proportion;  // "w:h" as shown

  static PaintSize fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PaintSize&) const = default;
};

// A ready prompt ("prompt_config.example").
struct PaintPromptExample {
  QString show_prompt;  // the chip's text
  QString prompt;       // what goes into the box

  static PaintPromptExample fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PaintPromptExample&) const = default;
};

// A text-to-image style (an entry of a "style_config" group).
struct PaintStyle {
  QString style_id;
  QString title;
  QString cover_url;

  static PaintStyle fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PaintStyle&) const = default;
};

// "/draw/image2imageSubmit" body and image-to-image renew data.
struct PaintImage2ImagePostData {
  QString prompt;
  QString size_id;
  QString model;
  QString image_url;  // the upload's submit address
  QList<qint64> image_size;  // [width, height]; numbers truncated on reading

  static PaintImage2ImagePostData fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PaintImage2ImagePostData&) const = default;
};

// "/draw/text2imageSubmit" body and text-to-image renew data.
struct PaintText2ImagePostData {
  QString prompt;
  QString style_id;  // sent empty unless the model is "model_sd"
  QString size_id;
  QString model;

  static PaintText2ImagePostData fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PaintText2ImagePostData&) const = default;
};

// A list of records read from a JSON array of objects; an entry that is not an object or
// is malformed raises JsonTypeError.
template <class Record>
QList<Record> readPaintRecords(const class QJsonArray& list);
