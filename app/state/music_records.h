#pragma once
// The records of music creation: the post data of a song (also the renew data the music pages
// hand each other) and the small choices the create tabs show. Plain values with JSON readers
// and writers; a present value of the wrong kind raises JsonTypeError.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

// The form of "/music/submit". Every field is text; toJson writes all nine keys.
struct MusicCreateParams {
  QString type;  // "lyrics" or "inspiration"
  QString from;  // passed on as given
  QString music_type;  // "song" or "pure"
  QString title;
  QString inspiration;
  QString lyrics;  // with real line breaks
  QString singer_gender;  // "" random, "male", "female"
  QString music_style;  // chosen style names joined by ","
  QString example_id = QStringLiteral("0");  // "0": none, or the example was changed

  // Missing or null keys give the defaults; a value that is not text raises JsonTypeError.
  static MusicCreateParams fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();  // the form's order
  bool operator==(const MusicCreateParams&) const = default;
};

// One music style. A style the user typed has empty ids. Chosen styles are entries: two of the
// same name are two styles, so they travel as MusicStyleEntry.
struct MusicStyle {
  QString category_id;
  QString style_id;
  QString name;

  static MusicStyle fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const MusicStyle&) const = default;
};
using MusicStyleEntry = std::shared_ptr<const MusicStyle>;
// A new custom style entry named `name`.
MusicStyleEntry customMusicStyle(const QString& name);

struct SingerGenderOption {
  QString id;
  QString name;
  QString is_default;

  QJsonObject toJson() const;
  bool operator==(const SingerGenderOption&) const = default;
};

struct MusicType {
  QString type_id;
  QString type_name;
  QString is_default;

  QJsonObject toJson() const;
  bool operator==(const MusicType&) const = default;
};

// A ready-made prompt of "/music/prompt".
struct MusicPromptExample {
  QString name;
  QString prompt;

  static MusicPromptExample fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const MusicPromptExample&) const = default;
};
