#pragma once
// Records of the text-to-video storyboard: the options of "/tweetText2Video/config", the
// chosen caption styles and background, the creation's post data and the popup's examples.
//
// Reading: a missing or null key gives the default; a value of the wrong kind raises
// JsonTypeError for the caller to log. toText() writes every key in table order with
// decimals as "36.0": the storyboard pages compare these texts byte by byte.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <memory>

#define TAVRIN_SB_TEXT_RECORD_DECL(Type)       \
  static Type fromJson(const QJsonObject& o); \
  QJsonObject toJson() const;                 \
  QString toText() const;                     \
  bool operator==(const Type&) const = default;

struct VideomixMaterial {
  QString material_id, thumbnail, is_default, name, screenshot, direction, width, height;
  TAVRIN_SB_TEXT_RECORD_DECL(VideomixMaterial)
};

struct BackgroundOption {
  QString bgt_id, thumbnail, is_default, name;
  QString color;  // "blur", a colour text or empty
  QString hsb;    // "h1,h2,s1,s2,b1,b2"
  TAVRIN_SB_TEXT_RECORD_DECL(BackgroundOption)
};

struct SubtitleBackground {
  QString bgt_id, color, name;
  TAVRIN_SB_TEXT_RECORD_DECL(SubtitleBackground)
};

struct FontOption {
  QString font_id, name, is_default;
  TAVRIN_SB_TEXT_RECORD_DECL(FontOption)
};

// Sizes and positions are decimal texts.
struct FontStylePreset {
  QString font_style_id, thumbnail, is_default, color, shcolor, stcolor, title_size, title_x,
      title_y, subtitle_size, subtitle_x, subtitle_y;
  TAVRIN_SB_TEXT_RECORD_DECL(FontStylePreset)
};

struct VideoStyleOption {
  QString style_id, style_name, style_icon, is_default;
  TAVRIN_SB_TEXT_RECORD_DECL(VideoStyleOption)
};

struct VideoSizeOption {
  QString size_id;
  QString size;  // "9:16" gives the work's width and height; "1080P" does not
  QString is_default, width, height;
  TAVRIN_SB_TEXT_RECORD_DECL(VideoSizeOption)
};

struct BgmOption {
  QString bgm_id, bgm_name, bgm_icon, bgm_url, bgm_duration;
  QString bgm_volumex = QStringLiteral("1");
  TAVRIN_SB_TEXT_RECORD_DECL(BgmOption)
};

struct CommentatorOption {
  QString commentator_id, commentator_name, commentator_gender, commentator_avatar, voice_url,
      voice_speed;
  TAVRIN_SB_TEXT_RECORD_DECL(CommentatorOption)
};

struct ExampleWork {
  QString type, title, cover_url, video_url;
  QString params;  // JSON text of a post data map
  TAVRIN_SB_TEXT_RECORD_DECL(ExampleWork)
};

struct XingtuGuide {
  QString type, url;
  TAVRIN_SB_TEXT_RECORD_DECL(XingtuGuide)
};

// Where a caption sits, in fractions of the frame: x of its middle, y of its top edge. Every
// preview, whatever its size, places the caption from these; only a drag writes them.
namespace caption_place {
// The lowest top edge a caption read back off the frame returns to: its line still shows.
inline constexpr double kLowestTop = 0.9;
// A number within [0, 1].
bool inFrame(double fraction);
// A place read back: a part inside the frame stays exactly as it is, one outside (or no
// number) comes back inside.
QPointF keptInFrame(QPointF place);
// The caption's offset from the centre of a frame of `frame`, and the place of such an offset.
QPointF offsetIn(QPointF place, QSizeF frame);
QPointF placeOf(QPointF offset, QSizeF frame);
}  // namespace caption_place

// Both caption styles; its text is title_params / subtitle_params and the per-size store's.
// Reading brings a place off the frame back inside it (caption_place::keptInFrame).
struct CaptionStyle {
  QString font_id, font_name;
  double font_size = 0;
  QString font_style_id, color, stcolor, shcolor;
  double x = 0;
  double y = 0;
  TAVRIN_SB_TEXT_RECORD_DECL(CaptionStyle)
};

// Limits of the title and text inputs; max_length is cut to a whole number (12.7 gives 12).
struct TextConfig {
  qint64 max_length = 0;
  QString placeholder;
  qint64 font_min = 0;
  qint64 font_max = 0;
  TAVRIN_SB_TEXT_RECORD_DECL(TextConfig)
};

// The creation's settings, 15 texts; stored after every choice.
struct AVTCPostData {
  QString title, text, bgm_id, bgm_volumex, commentator_id, voice_speed, style_id, size_id,
      material_id, bgt_params, title_params, subtitle_params, type, from, xiaoshuo_id;
  TAVRIN_SB_TEXT_RECORD_DECL(AVTCPostData)
};

#undef TAVRIN_SB_TEXT_RECORD_DECL

// One narration piece of a cut text. A length that arrives as a fraction is cut towards zero.
struct CutSegment {
  QString text;
  qint64 cur_length = 0;
  qint64 max_length = 150;
  static CutSegment fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  QString toText() const;  // text, cur_length, max_length
  bool operator==(const CutSegment&) const = default;
};

// The back end's cut of a written text: the flagged words, the pieces in narration order, the
// title and the cut's signature, which goes back unchanged. Reading fails (JsonTypeError) on a
// value of the wrong kind; nothing is repaired.
struct CutSegments {
  QList<QString> words;
  QList<CutSegment> text;
  QString title;
  QString sign;
  static CutSegments empty() { return {}; }
  static CutSegments fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  QString toText() const;  // words, text, title, sign: the order the back end reads
  bool operator==(const CutSegments&) const = default;
};
using CutSegmentsPtr = std::shared_ptr<CutSegments>;

using AVTCPostDataPtr = std::shared_ptr<AVTCPostData>;
using BgmOptionPtr = std::shared_ptr<BgmOption>;
using CommentatorOptionPtr = std::shared_ptr<CommentatorOption>;
using VideoSizeOptionPtr = std::shared_ptr<VideoSizeOption>;
using VideoStyleOptionPtr = std::shared_ptr<VideoStyleOption>;
using VideomixMaterialPtr = std::shared_ptr<VideomixMaterial>;
using BackgroundOptionPtr = std::shared_ptr<BackgroundOption>;
using FontOptionPtr = std::shared_ptr<FontOption>;
using FontStylePresetPtr = std::shared_ptr<FontStylePreset>;

// The renew data crosses routes as "renew_data".
Q_DECLARE_METATYPE(AVTCPostDataPtr)
// The Xingtu page's guide link crosses as "guid".
Q_DECLARE_METATYPE(XingtuGuide)
// The segment editor's route arguments: the cut and the title limits.
Q_DECLARE_METATYPE(CutSegmentsPtr)
Q_DECLARE_METATYPE(TextConfig)
