#pragma once
// The records of the model-argument video generators: the models a configuration offers with
// their argument options, the ready prompts, and the post data of each generator, which is
// also its renew data (the example sheet, the work page and the inspiration detail hand it
// over as a JSON map).

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

class QJsonValue;

// True only for a text that is not empty.
bool isNonEmptyString(const QJsonValue& v);

// The values a model accepts for each argument, in the back end's order; the first is the
// default and an empty list means the model does not offer the argument. Missing or null
// keys give empty lists; "duration" and "sound" hold numbers cut toward zero, the other two
// texts (JsonTypeError otherwise).
struct SoraModelArgs {
  QStringList aspect_ratio;
  QList<int> duration;
  QStringList resolution;
  QList<int> sound;

  static SoraModelArgs fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();
  bool operator==(const SoraModelArgs&) const = default;
};

// One generation model of a configuration's "gen_models". "args", when present and not
// null, must be a map.
struct SoraModel {
  QString model_id;
  QString name;
  QString desc;
  QString tag;
  QString credits_type;
  std::optional<SoraModelArgs> args;

  static SoraModel fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();
  bool operator==(const SoraModel&) const = default;
};

// A ready prompt of the configuration's "prompt_example".
struct PromptExample {
  QString title;
  QString prompt;

  static PromptExample fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const PromptExample&) const = default;
};

// The body of "/tweetSora/commonSubmit" and the renew data of the short-drama tabs and of the
// promotion and shop-traffic pages. Held by shared_ptr: a renew data becomes the page's post
// data itself, and editing the form edits that record.
struct SoraCommonPostData {
  QString type;
  QString image_url;
  QList<int> image_size;
  QString prompt;
  QString model_id;
  std::optional<QString> sound;
  std::optional<QString> duration;
  std::optional<QString> resolution;
  std::optional<QString> aspect_ratio;

  static SoraCommonPostData fromJson(const QJsonObject& o);
  // The arguments only when set (an empty text is written).
  QJsonObject toJson() const;
  static const QStringList& keys();
  bool operator==(const SoraCommonPostData&) const = default;
};
using SoraCommonPostDataPtr = std::shared_ptr<SoraCommonPostData>;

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

// The body of "/tweetSora/text2videoSubmit" and the renew data of the text-to-video page:
// no picture. The page's form keeps it in the family's record (type and picture fields
// unused); fromCommon/toCommon cross between the two without loss.
struct SoraTextPostData {
  QString prompt;
  QString model_id;
  std::optional<QString> sound;
  std::optional<QString> duration;
  std::optional<QString> resolution;
  std::optional<QString> aspect_ratio;

  // prompt and model_id "" when missing; the arguments unset when missing or null, texts
  // when present (JsonTypeError otherwise).
  static SoraTextPostData fromJson(const QJsonObject& o);
  // prompt and model_id always, the arguments only when set (an empty text is written).
  QJsonObject toJson() const;
  static const QStringList& keys();
  static SoraTextPostData fromCommon(const SoraCommonPostData& c);
  SoraCommonPostData toCommon() const;
  bool operator==(const SoraTextPostData&) const = default;
};
