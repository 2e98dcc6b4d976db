/*
 * Converts the music records to JSON, and the ones that arrive as data back from it, by running
 * one field list through a reading and a writing macro. The same list gives MusicCreateParams its
 * key order, so its reader, writer and keys() stay in step. Singer genders and music types are
 * only written here.
 */
#include "app/state/music_records.h"

#include <QtCore/QStringList>

#include "app/core/json.h"

// example_id is left out because its default is "0", not empty; reader, writer and keys() each add
// it last.
#define TAVRIN_MUSIC_PARAMS_FIELDS(X) \
  X(type) X(from) X(music_type) X(title) X(inspiration) X(lyrics) X(singer_gender) X(music_style)

MusicCreateParams MusicCreateParams::fromJson(const QJsonObject& o) {
  MusicCreateParams r;
  TAVRIN_MUSIC_PARAMS_FIELDS(TAVRIN_JSON_READ_TEXT)
  r.example_id = json::text(o, QStringLiteral("example_id"), QStringLiteral("0"));
  return r;
}

QJsonObject MusicCreateParams::toJson() const {
  QJsonObject o;
  TAVRIN_MUSIC_PARAMS_FIELDS(TAVRIN_JSON_WRITE_TEXT)
  o.insert(QStringLiteral("example_id"), example_id);
  return o;
}

const QStringList& MusicCreateParams::keys() {
#define TAVRIN_MUSIC_KEY(f) QStringLiteral(#f),
  static const QStringList k{TAVRIN_MUSIC_PARAMS_FIELDS(TAVRIN_MUSIC_KEY) QStringLiteral("example_id")};
#undef TAVRIN_MUSIC_KEY
  return k;
}

#define TAVRIN_MUSIC_STYLE_FIELDS(X) X(category_id) X(style_id) X(name)
TAVRIN_JSON_TEXT_RECORD(MusicStyle, TAVRIN_MUSIC_STYLE_FIELDS)

MusicStyleEntry customMusicStyle(const QString& name) {
  // A fresh allocation per call keeps two custom styles of one name apart by pointer.
  auto style = std::make_shared<MusicStyle>();
  style->name = name;
  return style;
}

#define TAVRIN_MUSIC_PROMPT_FIELDS(X) X(name) X(prompt)
TAVRIN_JSON_TEXT_RECORD(MusicPromptExample, TAVRIN_MUSIC_PROMPT_FIELDS)

QJsonObject SingerGenderOption::toJson() const {
  QJsonObject o;
  TAVRIN_JSON_WRITE_TEXT(id)
  TAVRIN_JSON_WRITE_TEXT(name)
  TAVRIN_JSON_WRITE_TEXT(is_default)
  return o;
}

QJsonObject MusicType::toJson() const {
  QJsonObject o;
  TAVRIN_JSON_WRITE_TEXT(type_id)
  TAVRIN_JSON_WRITE_TEXT(type_name)
  TAVRIN_JSON_WRITE_TEXT(is_default)
  return o;
}
