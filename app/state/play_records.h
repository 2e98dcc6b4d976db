#pragma once
// The image tools' records: the submission body (also a tool page's renew data), a tool's
// settings, its templates and their groups, the style-5 models and the outpaint ratios.
//
// Readers take missing or null keys as the defaults below; a text key holding another kind
// of value raises JsonTypeError, which the fetch that read it catches and logs.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

// The body of "/play/submit" and the renew_data of a tool page.
struct PlayPostData {
  QString type;
  QString image_url;
  QString image_size;  // "width,height"
  QStringList image_urls;
  QString template_id;
  QString input_prompt;
  QString any_image;
  QString any_input;  // JSON text of tool-specific inputs
  QString model_id;

  // The nine keys in wire order.
  static const QStringList& keys();
  QJsonObject toJson() const;
  static PlayPostData fromJson(const QJsonObject& o);
  // From a finished work's params: any_input and any_image arrive as JSON values of any kind
  // and are carried as their JSON text.
  static PlayPostData fromWorkParams(const QJsonObject& params);
  bool operator==(const PlayPostData&) const = default;
};
Q_DECLARE_METATYPE(PlayPostData)

struct PlayTemplate {
  QString template_id;
  QString name;
  QString thumbnail;
  QString thumbnail_size;
  QString prompt;
  QString label;
  QString image_num = QStringLiteral("1");
  QString img_url;
  QString img_size;
  QString tool_id;
  QString origin_img_url;
  QString pro;
  double ratio = 0;
  QString fixed_id;
  QString icon_url;
  QString sub_title;
  QString url;
  QString label_url;
  QString title;

  static PlayTemplate fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PlayTemplate&) const = default;
};

struct PlayTemplateClass {
  QString class_title;
  QString class_id;

  static PlayTemplateClass fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PlayTemplateClass&) const = default;
};

struct PlayTemplateGroup {
  std::optional<PlayTemplateClass> klass;  // JSON "class"; none when absent or null
  QList<PlayTemplate> list;

  static PlayTemplateGroup fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PlayTemplateGroup&) const = default;
};

// A tool's settings ("/play/tweet"). Several texts hold JSON of their own, read when used.
struct PlayToolConfig {
  QString type;
  QString page;
  QString credits_type;
  QString title;
  QString desc;
  QString use_crop;
  QString use_upload_tips;
  QString use_prompt;
  QString use_any_image;
  QString use_image_max = QStringLiteral("0");

  static PlayToolConfig fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PlayToolConfig&) const = default;
};

// What `use_crop` asks: the crop ratios offered after a pick and the smallest picture side.
struct ToolCropSettings {
  QStringList cropRatios;
  int minImageSide = 0;
};
// Reads a `use_crop` text. A text that is not a JSON object, or a member of the wrong kind,
// leaves that part at its default and is reported in `problem` (the caller logs it); a `size`
// given as a list is ignored.
ToolCropSettings readUseCrop(const QString& useCrop, QString* problem = nullptr);

struct PlayModel {
  QString model_id;
  QString name;
  QString desc;
  QString max_image;
  QString credits_type;

  static PlayModel fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PlayModel&) const = default;
};

struct OutpaintRatio {
  QString name;
  int outpaint_ratio = 100;
  int default_ = 0;  // JSON "default"; 1 marks the ratio chosen at start

  static OutpaintRatio fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const OutpaintRatio&) const = default;
};

// The body of "/playSpecial/outpaintSubmit": five texts, sent as they are held.
struct OutpaintPostData {
  QString type;
  QString image_url;  // the current picture's submit address; "" until it is uploaded
  QString image_width;
  QString image_height;
  QString outpaint_ratio;

  // The five keys in wire order.
  static const QStringList& keys();
  QJsonObject toJson() const;
  bool operator==(const OutpaintPostData&) const = default;
};

// A template's `img_size` ("3:4") as height / width. No colon, a side that does not read as
// a number, or one that is 0 or below counts as 1:1.
double templateAspect(const QString& imgSize);
