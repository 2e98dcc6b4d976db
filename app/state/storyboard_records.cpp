/*
 * Converts the storyboard editor's option lists, caption settings and text segments between JSON
 * and records, and also prints them as text with a chosen key order. Records made only of texts
 * come from a field list expanded by macros; those with numbers, nested lists or special defaults
 * are written by hand. The caption placement functions work on fractions of the frame and convert
 * to and from offsets measured from its centre. Caption styles pass through them on reading, so a
 * stored place outside the frame is corrected before it is used or written again.
 */
#include "app/state/storyboard_records.h"

#include <QtCore/QStringList>
#include <cmath>

#include "app/core/json.h"

// The member's name is turned into the key, so renaming a field in a list also renames it in the
// text.
#define TAVRIN_SB_ORDERED_TEXT(f) w.text(QStringLiteral(#f), f);
// Adds toText to a plain text record. It uses OrderedMap because a QJsonObject would sort the
// keys, whereas here they follow the field list.
#define TAVRIN_SB_RECORD(Type, FIELDS)                          \
  TAVRIN_JSON_TEXT_RECORD(Type, FIELDS)                         \
  QString Type::toText() const {                                \
    json::OrderedMap w;                                         \
    FIELDS(TAVRIN_SB_ORDERED_TEXT)                              \
    return w.toText();                                          \
  }

// One list drives reading, writing and text output, so a field added here must also be declared in
// the struct or the expansion does not compile.
#define SB_MATERIAL_FIELDS(X) \
  X(material_id) X(thumbnail) X(is_default) X(name) X(screenshot) X(direction) X(width) X(height)
TAVRIN_SB_RECORD(VideomixMaterial, SB_MATERIAL_FIELDS)

#define SB_BACKGROUND_FIELDS(X) X(bgt_id) X(thumbnail) X(is_default) X(name) X(color) X(hsb)
TAVRIN_SB_RECORD(BackgroundOption, SB_BACKGROUND_FIELDS)

#define SB_SUB_BG_FIELDS(X) X(bgt_id) X(color) X(name)
TAVRIN_SB_RECORD(SubtitleBackground, SB_SUB_BG_FIELDS)

#define SB_FONT_FIELDS(X) X(font_id) X(name) X(is_default)
TAVRIN_SB_RECORD(FontOption, SB_FONT_FIELDS)

#define SB_PRESET_FIELDS(X)                                                                  \
  X(font_style_id) X(thumbnail) X(is_default) X(color) X(shcolor) X(stcolor) X(title_size) \
  X(title_x) X(title_y) X(subtitle_size) X(subtitle_x) X(subtitle_y)
TAVRIN_SB_RECORD(FontStylePreset, SB_PRESET_FIELDS)

#define SB_STYLE_FIELDS(X) X(style_id) X(style_name) X(style_icon) X(is_default)
TAVRIN_SB_RECORD(VideoStyleOption, SB_STYLE_FIELDS)

#define SB_SIZE_FIELDS(X) X(size_id) X(size) X(is_default) X(width) X(height)
TAVRIN_SB_RECORD(VideoSizeOption, SB_SIZE_FIELDS)

#define SB_COMMENTATOR_FIELDS(X)                                                 \
  X(commentator_id) X(commentator_name) X(commentator_gender) X(commentator_avatar) \
  X(voice_url) X(voice_speed)
TAVRIN_SB_RECORD(CommentatorOption, SB_COMMENTATOR_FIELDS)

#define SB_EXAMPLE_FIELDS(X) X(type) X(title) X(cover_url) X(video_url) X(params)
TAVRIN_SB_RECORD(ExampleWork, SB_EXAMPLE_FIELDS)

#define SB_GUIDE_FIELDS(X) X(type) X(url)
TAVRIN_SB_RECORD(XingtuGuide, SB_GUIDE_FIELDS)

#define SB_POST_FIELDS(X)                                                                  \
  X(title) X(text) X(bgm_id) X(bgm_volumex) X(commentator_id) X(voice_speed) X(style_id) \
  X(size_id) X(material_id) X(bgt_params) X(title_params) X(subtitle_params) X(type) X(from) \
  X(xiaoshuo_id)
TAVRIN_SB_RECORD(AVTCPostData, SB_POST_FIELDS)

// The volume's default is "1", not empty, so this record is read by hand.
#define SB_BGM_FIELDS(X) X(bgm_id) X(bgm_name) X(bgm_icon) X(bgm_url) X(bgm_duration) X(bgm_volumex)
BgmOption BgmOption::fromJson(const QJsonObject& o) {
  // Only reading is by hand; toJson and toText still expand SB_BGM_FIELDS. A field added to that
  // list but not here would be written and never read.
  BgmOption r;
  r.bgm_id = json::text(o, QStringLiteral("bgm_id"));
  r.bgm_name = json::text(o, QStringLiteral("bgm_name"));
  r.bgm_icon = json::text(o, QStringLiteral("bgm_icon"));
  r.bgm_url = json::text(o, QStringLiteral("bgm_url"));
  r.bgm_duration = json::text(o, QStringLiteral("bgm_duration"));
  r.bgm_volumex = json::text(o, QStringLiteral("bgm_volumex"), QStringLiteral("1"));
  return r;
}
QJsonObject BgmOption::toJson() const {
  QJsonObject o;
  SB_BGM_FIELDS(TAVRIN_JSON_WRITE_TEXT)
  return o;
}
QString BgmOption::toText() const {
  json::OrderedMap w;
  SB_BGM_FIELDS(TAVRIN_SB_ORDERED_TEXT)
  return w.toText();
}

namespace caption_place {

// Both edges count as inside, while NaN and the infinities do not.
bool inFrame(double fraction) { return std::isfinite(fraction) && fraction >= 0 && fraction <= 1; }

// Each axis is corrected on its own: -0.2 becomes 0, NaN becomes 0.5, and 1.3 becomes 1 for x but
// kLowestTop for y. A value already between 0 and 1 is returned unchanged, so kLowestTop only
// applies to a y above 1.
QPointF keptInFrame(QPointF place) {
  auto kept = [](double v, double highest) {
    if (inFrame(v)) return v;
    if (!std::isfinite(v)) return 0.5;
    return v < 0 ? 0.0 : highest;
  };
  return {kept(place.x(), 1.0), kept(place.y(), kLowestTop)};
}

// The centre (0.5, 0.5) maps to a zero offset. In a 400 by 800 frame the place (0.75, 0.25) gives
// (100, -200): right of the centre and above it.
QPointF offsetIn(QPointF place, QSizeF frame) {
  return {(place.x() - 0.5) * frame.width(), (place.y() - 0.5) * frame.height()};
}

// The inverse of offsetIn: 100 in a width of 400 gives 100 / 400 + 0.5 = 0.75. A side of zero or
// less yields the centre instead of dividing by it. The result is not limited to the frame: an
// offset of 300 in that width gives 1.25, which keptInFrame would bring back to 1.
QPointF placeOf(QPointF offset, QSizeF frame) {
  auto part = [](double d, double side) { return side > 0 ? d / side + 0.5 : 0.5; };
  return {part(offset.x(), frame.width()), part(offset.y(), frame.height())};
}

}  // namespace caption_place

// Only the place is corrected; font_size is taken as read, with no limit applied here.
CaptionStyle CaptionStyle::fromJson(const QJsonObject& o) {
  CaptionStyle r;
  r.font_id = json::text(o, QStringLiteral("font_id"));
  r.font_name = json::text(o, QStringLiteral("font_name"));
  r.font_size = json::number(o, QStringLiteral("font_size"));
  r.font_style_id = json::text(o, QStringLiteral("font_style_id"));
  r.color = json::text(o, QStringLiteral("color"));
  r.stcolor = json::text(o, QStringLiteral("stcolor"));
  r.shcolor = json::text(o, QStringLiteral("shcolor"));
  // A place stored off the frame would be rendered off screen with no box left to drag back.
  const QPointF place = caption_place::keptInFrame(
      {json::number(o, QStringLiteral("x")), json::number(o, QStringLiteral("y"))});
  // Both coordinates must come from the corrected point, not from the map: an x stored as 1.4 is
  // held as 1 and is written back as 1.
  r.x = place.x();
  r.y = place.y();
  return r;
}
QJsonObject CaptionStyle::toJson() const {
  return {{QStringLiteral("font_id"), font_id},         {QStringLiteral("font_name"), font_name},
          {QStringLiteral("font_size"), font_size},     {QStringLiteral("font_style_id"), font_style_id},
          {QStringLiteral("color"), color},             {QStringLiteral("stcolor"), stcolor},
          {QStringLiteral("shcolor"), shcolor},         {QStringLiteral("x"), x},
          {QStringLiteral("y"), y}};
}
// Each call returns the map, so the order of the chain is the order of the keys. The size and the
// place go in as decimals, the other fields as texts.
QString CaptionStyle::toText() const {
  json::OrderedMap w;
  w.text(QStringLiteral("font_id"), font_id)
      .text(QStringLiteral("font_name"), font_name)
      .decimal(QStringLiteral("font_size"), font_size)
      .text(QStringLiteral("font_style_id"), font_style_id)
      .text(QStringLiteral("color"), color)
      .text(QStringLiteral("stcolor"), stcolor)
      .text(QStringLiteral("shcolor"), shcolor)
      .decimal(QStringLiteral("x"), x)
      .decimal(QStringLiteral("y"), y);
  return w.toText();
}

// The three limits may arrive with a fraction and are cut toward zero, so 20.9 becomes 20. Nothing
// here checks that font_min is below font_max.
TextConfig TextConfig::fromJson(const QJsonObject& o) {
  TextConfig r;
  r.max_length = json::truncatedTo<qint64>(json::number(o, QStringLiteral("max_length")));
  r.placeholder = json::text(o, QStringLiteral("placeholder"));
  r.font_min = json::truncatedTo<qint64>(json::number(o, QStringLiteral("font_min")));
  r.font_max = json::truncatedTo<qint64>(json::number(o, QStringLiteral("font_max")));
  return r;
}
QJsonObject TextConfig::toJson() const {
  return {{QStringLiteral("max_length"), max_length},
          {QStringLiteral("placeholder"), placeholder},
          {QStringLiteral("font_min"), font_min},
          {QStringLiteral("font_max"), font_max}};
}
// Goes through the QJsonObject, which sorts its keys, so unlike the OrderedMap texts this one does
// not follow the field order.
QString TextConfig::toText() const { return json::compactText(toJson()); }

namespace {

// The default stands in only for a missing or null key. A stored 0 is kept, 12.7 becomes 12, and
// the text "12" throws.
qint64 cutLength(const QJsonObject& o, const QString& key, qint64 def) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return def;
  if (!v.isDouble()) throw JsonTypeError(key, "num", v);
  return json::truncatedTo<qint64>(v.toDouble());
}

// A list value, or an empty one for a missing or null key.
QJsonArray cutList(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return {};
  // A value that is present but not a list is an error, not an empty list, so malformed data is
  // not mistaken for a result without segments.
  if (!v.isArray()) throw JsonTypeError(key, "List<dynamic>", v);
  return v.toArray();
}

}  // namespace

// The lengths are taken from the map and not measured from text, so cur_length is 0 when its key
// is missing even if the text is not empty. A missing max_length means 150.
CutSegment CutSegment::fromJson(const QJsonObject& o) {
  CutSegment r;
  r.text = json::text(o, QStringLiteral("text"));
  r.cur_length = cutLength(o, QStringLiteral("cur_length"), 0);
  r.max_length = cutLength(o, QStringLiteral("max_length"), 150);
  return r;
}
QJsonObject CutSegment::toJson() const {
  return {{QStringLiteral("text"), text},
          {QStringLiteral("cur_length"), cur_length},
          {QStringLiteral("max_length"), max_length}};
}
QString CutSegment::toText() const {
  return json::OrderedMap()
      .text(QStringLiteral("text"), text)
      .integer(QStringLiteral("cur_length"), cur_length)
      .integer(QStringLiteral("max_length"), max_length)
      .toText();
}

// The words entries must be texts and the text entries must be maps. One wrong entry in either
// list throws, and the segments read so far are lost with the record.
CutSegments CutSegments::fromJson(const QJsonObject& o) {
  CutSegments r;
  for (const QJsonValue& w : cutList(o, QStringLiteral("words"))) {
    if (!w.isString()) throw JsonTypeError(QStringLiteral("words"), "String", w);
    r.words.append(w.toString());
  }
  for (const QJsonValue& t : cutList(o, QStringLiteral("text"))) {
    if (!t.isObject()) throw JsonTypeError(QStringLiteral("text"), "Map<String, dynamic>", t);
    r.text.append(CutSegment::fromJson(t.toObject()));
  }
  r.title = json::text(o, QStringLiteral("title"));
  r.sign = json::text(o, QStringLiteral("sign"));
  return r;
}
// Empty lists are written as [], so both keys are present even when there is nothing to show.
QJsonObject CutSegments::toJson() const {
  QJsonArray pieces;
  for (const CutSegment& s : text) pieces.append(s.toJson());
  return {{QStringLiteral("words"), QJsonArray::fromStringList(words)},
          {QStringLiteral("text"), pieces},
          {QStringLiteral("title"), title},
          {QStringLiteral("sign"), sign}};
}
// Each segment prints itself first, which keeps its own key order; the pieces are then joined by
// hand into an array, and no segments give []. The two lists go in through raw because they are
// already JSON.
QString CutSegments::toText() const {
  QStringList pieces;
  for (const CutSegment& s : text) pieces << s.toText();
  return json::OrderedMap()
      .raw(QStringLiteral("words"), QString::fromUtf8(json::compact(QJsonValue(QJsonArray::fromStringList(words)))))
      .raw(QStringLiteral("text"), QLatin1Char('[') + pieces.join(QLatin1Char(',')) + QLatin1Char(']'))
      .text(QStringLiteral("title"), title)
      .text(QStringLiteral("sign"), sign)
      .toText();
}

#undef TAVRIN_SB_ORDERED_TEXT
#undef TAVRIN_SB_RECORD
