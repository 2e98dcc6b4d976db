/*
 * Answers what a storyboard form needs from a local back end: its configuration, the cutting of a
 * text into pieces, writing modules and example works. StoryboardStudio::answer picks the reply by
 * path and keeps no state between calls. The cut ties the steps together: textCut signs the title
 * and the pieces' limits with cutSignOf, the client sends that object back as JSON text, and a
 * re-cut or a submission is refused unless the same sign can be computed from it again. A
 * submission therefore needs a cut first; signedCut and acceptedSubmission run the same code to
 * build valid bodies.
 */
#include "tests/backend/storyboard_studio.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <algorithm>
#include <optional>

namespace localbackend {

namespace {

const std::string kSbConfigPath = "/tweetText2Video/config";
const std::string kSbModulePath = "/tweet/toolModule";
const std::string kSbExamplePath = "/tweet/exampleWorksPopup";
const std::string kSbImageConfigPath = "/tweetImage2Video/config";
const std::string kSbCutPath = "/tweetText2Video/textCutting";
const std::string kSbMixSubmitPath = "/tweetText2Video/submitVideoMix";
const std::string kSbText2VideoSubmitPath = "/tweetText2Video/submitText2Video";

// Words the cut flags wherever title or text holds them.
// The text's and the title's limits, as the configuration gives them to the form.
constexpr int kSbTextMax = 2000;
constexpr int kSbTitleMax = 12;
const QStringList kSbFlaggedWords{QStringLiteral("最好"), QStringLiteral("第一"), QStringLiteral("国家级")};

// Pieces of at most 150 characters, each ended at the last sentence mark that fits.
QJsonArray cutPieces(const QString& text) {
  QJsonArray out;
  // Lengths are UTF-16 units, as QString counts them. An empty text gives no pieces, and a rest of
  // 150 or less is taken whole. For 200 units with the last fitting mark at 120, the pieces are
  // 120 and 80; with no mark at all they are 150 and 50.
  qsizetype at = 0;
  while (at < text.size()) {
    qsizetype n = std::min<qsizetype>(150, text.size() - at);
    if (at + n < text.size()) {
      // The search runs backwards so that the latest mark within the limit wins, and the mark
      // stays with the sentence it ends. If none is found, n keeps the full 150.
      for (qsizetype i = n; i > 0; --i)
        if (QStringLiteral("。！？!?.").contains(text[at + i - 1])) {
          n = i;
          break;
        }
      // A cut after the first half of a surrogate pair would leave two broken strings, so the pair
      // moves to the next piece. n is 150 in that case, since a mark is no surrogate, and cannot
      // drop to zero.
      if (text[at + n - 1].isHighSurrogate()) --n;
    }
    const QString piece = text.mid(at, n);
    out.append(QJsonObject{{"text", piece}, {"cur_length", piece.size()}, {"max_length", 150}});
    at += n;
  }
  return out;
}

// The sign covers what an editor never changes: the cut's title and its pieces' limits.
QString cutSignOf(const QString& title, const QJsonArray& pieces) {
  // The limits enter as a list, so their number counts as well as their values: a cut of two
  // pieces signs [150,150], and dropping one leaves [150], which gives another sign. Changing a
  // piece's text leaves the sign valid.
  QJsonArray limits;
  for (const QJsonValue& p : pieces) limits.append(p.toObject().value("max_length"));
  const QByteArray signed_ =
      QJsonDocument(QJsonObject{{"salt", "tavrin-cut"}, {"t", title}, {"l", limits}}).toJson(QJsonDocument::Compact);
  return QString::fromLatin1(QCryptographicHash::hash(signed_, QCryptographicHash::Sha256).toHex());
}

// A cut's JSON text as the editor sends it back; nullopt for a plain text.
std::optional<QJsonObject> cutSentBack(const QString& text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject() || !doc.object().contains("sign") || !doc.object().value("text").isArray()) return std::nullopt;
  return doc.object();
}

bool cutSignHolds(const QJsonObject& cut) {
  // The sign is checked against the title inside the cut, not the one beside it in the request, so
  // a re-cut may carry a new title; the reply is then signed for that one.
  return cut.value("sign").toString() == cutSignOf(cut.value("title").toString(), cut.value("text").toArray());
}

Reply textCut(const Request& r) {
  const QString title = r.bodyObject().value("title").toString();
  QString text = r.bodyObject().value("text").toString();
  // The re-cut: the editor's pieces, joined and cut again.
  if (const std::optional<QJsonObject> sent = cutSentBack(text)) {
    if (!cutSignHolds(*sent)) return Reply::failure(10003, "参数错误: sign");
    // Pieces are consecutive slices, so joining them without a separator gives back the text with
    // the edits in it. The checks below then apply to the joined text.
    text.clear();
    for (const QJsonValue& p : sent->value("text").toArray()) text += p.toObject().value("text").toString();
  }
  if (text.contains(QStringLiteral("[refuse]"))) return Reply::failure(10010, "文案含有不支持的内容");
  // Characters: an emoji is one.
  if (text.toUcs4().size() > kSbTextMax) return Reply::failure(10003, "文案不能超过2000个字");
  if (title.size() > kSbTitleMax) return Reply::failure(10003, "标题不能超过12个字");
  // Flagged words do not refuse the cut: they come back in words beside the pieces, and the list
  // is empty when none occurs.
  QJsonArray words;
  for (const QString& w : kSbFlaggedWords)
    if (title.contains(w) || text.contains(w)) words.append(w);
  const QJsonArray pieces = cutPieces(text);
  return Reply::ok(QJsonObject{
      {"segments", QJsonObject{{"words", words}, {"text", pieces}, {"title", title}, {"sign", cutSignOf(title, pieces)}}}});
}

// A storyboard submission carries the signed cut under "text" and only its own type's keys.
std::optional<Reply> refusedSubmission(const Request& r) {
  const QJsonObject body = r.bodyObject();
  // Each path refuses the keys of the other: style_id on a video mix, material_id or bgt_params on
  // a text-to-video submission. The key's presence is enough, even with an empty value.
  const bool mix = r.path == kSbMixSubmitPath;
  static const QStringList kMixOnly{QStringLiteral("material_id"), QStringLiteral("bgt_params")};
  static const QStringList kText2VideoOnly{QStringLiteral("style_id")};
  for (const QString& key : mix ? kText2VideoOnly : kMixOnly)
    if (body.contains(key)) return Reply::failure(10003, "参数错误: " + key.toStdString());
  const std::optional<QJsonObject> cut = cutSentBack(body.value("text").toString());
  // A plain text fails here as well, because cutSentBack gives nullopt for it; the submission must
  // carry the whole segments object of the cut as JSON text.
  if (!cut || !cutSignHolds(*cut)) return Reply::failure(10003, "参数错误: text");
  return std::nullopt;
}

// Music of the slideshow videos: the song scripts/make-guide-media --music made, and one row
// without a sound to preview.
QJsonObject imageToVideoConfig(const QString& base) {
  const QString st = base + QStringLiteral("static/");
  return {{"bgm_config",
           QJsonArray{QJsonObject{{"bgm_id", "ib1"}, {"bgm_name", "晨光"}, {"bgm_icon", st + "create/cover_paint.png"},
                                  {"bgm_url", st + "music/song.wav"}, {"bgm_duration", "4"}, {"bgm_volumex", "1"}},
                      QJsonObject{{"bgm_id", "ib2"}, {"bgm_name", "慢慢走"}, {"bgm_icon", st + "create/cover_video.png"},
                                  {"bgm_url", st + "music/song.wav"}, {"bgm_duration", "3725"}, {"bgm_volumex", "0.8"}},
                      QJsonObject{{"bgm_id", "ib3"}, {"bgm_name", "无声"}, {"bgm_icon", st + "create/cover_tool.png"},
                                  {"bgm_url", ""}, {"bgm_duration", "59"}, {"bgm_volumex", ""}}}},
          {"switch_time_config", QJsonArray{3, 5, 8}}};
}

QJsonObject storyboardConfig(const QString& base, bool mix) {
  const QString st = base + QStringLiteral("static/");
  QJsonArray fonts;
  for (int i = 1; i <= 10; ++i)
    fonts.append(QJsonObject{{"font_id", QString::number(i)},
                             {"name", QStringLiteral("字体%1").arg(i)},
                             {"is_default", i == 2 ? "1" : "0"}});
  // Rows are uneven: b2 has no bgm_volumex, s4 has neither width nor height and its size is no
  // ratio, fs2 has an empty color and no shcolor or stcolor. A form reading this has to cope with
  // missing keys. The two max_length values are the constants textCut checks, so the form and the
  // cut agree on them.
  QJsonObject c{
      {"title_config", QJsonObject{{"max_length", kSbTitleMax}, {"placeholder", "请输入视频标题"}, {"font_min", 40}, {"font_max", 90}}},
      {"text_config", QJsonObject{{"max_length", kSbTextMax}, {"placeholder", "请输入文案"}, {"font_min", 30}, {"font_max", 70}}},
      {"commentator_config",
       QJsonArray{QJsonObject{{"commentator_id", "c1"}, {"commentator_name", "晓晓"}, {"commentator_gender", "female"},
                              {"commentator_avatar", st + "create/cover_text.png"},
                              {"voice_url", st + "music/song.wav"}, {"voice_speed", "1.0"}},
                  QJsonObject{{"commentator_id", "c2"}, {"commentator_name", "云希"}, {"commentator_gender", "male"},
                              {"commentator_avatar", st + "create/cover_text.png"},
                              {"voice_url", st + "music/song.wav"}, {"voice_speed", "1.2"}}}},
      {"bgm_config",
       QJsonArray{QJsonObject{{"bgm_id", "b1"}, {"bgm_name", "轻快"}, {"bgm_url", st + "music/song.wav"},
                              {"bgm_duration", "4"}, {"bgm_volumex", "0.8"}},
                  QJsonObject{{"bgm_id", "b2"}, {"bgm_name", "安静"}, {"bgm_url", st + "music/song.wav"},
                              {"bgm_duration", "4"}}}},
      {"size_config",
       QJsonArray{QJsonObject{{"size_id", "s1"}, {"size", "9:16"}, {"is_default", "1"}, {"width", "1080"}, {"height", "1920"}},
                  QJsonObject{{"size_id", "s2"}, {"size", "16:9"}, {"width", "1920"}, {"height", "1080"}},
                  QJsonObject{{"size_id", "s3"}, {"size", "1:1"}, {"width", "1080"}, {"height", "1080"}},
                  QJsonObject{{"size_id", "s4"}, {"size", "1080P"}}}},
      {"style_config",
       QJsonArray{QJsonObject{{"style_id", "st1"}, {"style_name", "写实"}, {"style_icon", st + "create/cover_paint.png"}},
                  QJsonObject{{"style_id", "st2"}, {"style_name", "动漫"}, {"style_icon", st + "create/cover_video.png"}}}},
      {"font_config", fonts},
      {"font_style_config",
       QJsonArray{QJsonObject{{"font_style_id", "fs1"}, {"is_default", "1"}, {"color", "#ffffff"}, {"shcolor", "#000000"},
                              {"stcolor", "#333333"}, {"title_size", "40"}, {"title_x", "0.5"}, {"title_y", "0.1"},
                              {"subtitle_size", "24"}, {"subtitle_x", "0.5"}, {"subtitle_y", "0.85"}},
                  QJsonObject{{"font_style_id", "fs2"}, {"color", ""}, {"title_size", "36"}, {"title_x", "0.5"},
                              {"title_y", "0.2"}, {"subtitle_size", "20"}, {"subtitle_x", "0.5"}, {"subtitle_y", "0.8"}}}},
      {"bgt_config",
       QJsonArray{QJsonObject{{"bgt_id", "g1"}, {"name", "模糊"}, {"color", "blur"}, {"hsb", ""}},
                  QJsonObject{{"bgt_id", "g2"}, {"name", "彩色"}, {"is_default", "1"}, {"color", ""},
                              {"hsb", "0.5,0.5,1,1,1,1"}}}},
      {"xiaoshuo", QJsonObject{{"banner", "1"}, {"guide", QJsonObject{{"type", "web"}, {"url", base + "static/guide"}}}}},
  };
  if (mix)
    c.insert("videomix_material_config",
             QJsonArray{QJsonObject{{"material_id", "m1"}, {"thumbnail", st + "create/cover_video.png"}, {"name", "城市"},
                                    {"direction", "portrait"}, {"width", "1080"}, {"height", "1920"}},
                        QJsonObject{{"material_id", "m2"}, {"thumbnail", st + "create/cover_tool.png"}, {"is_default", "1"},
                                    {"name", "自然"}, {"direction", "landscape"}, {"width", "1920"}, {"height", "1080"}}});
  return c;
}

QJsonObject exampleOf(const QString& base, const QString& type, int i) {
  // params is JSON held in a string, so a client has to parse it a second time. The single arg
  // call fills both places of %1. The ids b2, st2 and s2 exist in storyboardConfig, and
  // commentator_id is left empty.
  const QString params = QStringLiteral(
                             "{\"title\":\"示例%1\",\"text\":\"示例文案%1\",\"bgm_id\":\"b2\",\"style_id\":\"st2\","
                             "\"size_id\":\"s2\",\"commentator_id\":\"\"}")
                             .arg(i);
  // The clips and covers scripts/make-guide-media --examples makes.
  const QString media = base + QStringLiteral("static/examples/example_%1").arg((i - 1) % 3);
  // i starts at 1 and the media files go round in threes: 1 gives example_0, 3 gives example_2 and
  // 4 would give example_0 again.
  return {{"type", type},
          {"title", QStringLiteral("示例%1").arg(i)},
          {"cover_url", media + QStringLiteral(".jpg")},
          {"video_url", media + QStringLiteral(".mp4")},
          {"params", params}};
}

}  // namespace

bool StoryboardStudio::isStoryboardPath(const std::string& path) {
  return path == kSbConfigPath || path == kSbModulePath || path == kSbExamplePath || path == kSbImageConfigPath ||
         path == kSbCutPath;
}

bool StoryboardStudio::isSubmissionPath(const std::string& path) {
  return path == kSbMixSubmitPath || path == kSbText2VideoSubmitPath;
}

// Goes through textCut instead of building the object by hand, so its sign and pieces match what
// the cut path answers. textCut does not read the type.
QJsonObject StoryboardStudio::signedCut(const QString& title, const QString& text) {
  Request r;
  r.path = kSbCutPath;
  r.body = QJsonObject{{"title", title}, {"text", text}, {"type", "text2video"}};
  return textCut(r).data.toObject().value("segments").toObject();
}

QJsonObject StoryboardStudio::acceptedSubmission(const QString& title, const QString& type) {
  // The sentence is far below 150 units and becomes one piece. textCut refuses a title longer than
  // 12, so callers have to keep within that.
  const QJsonObject cut = signedCut(title, QStringLiteral("夜色里的城市亮起了灯。"));
  QJsonObject body{{"title", title},
                   {"text", QString::fromUtf8(QJsonDocument(cut).toJson(QJsonDocument::Compact))},
                   {"bgm_id", "b1"}, {"size_id", "s1"}, {"type", type}, {"from", "create"}, {"xiaoshuo_id", "x7"}};
  // The key has to match the submission path the body is sent to: style_id on the mix path or
  // material_id on the other one is refused.
  if (type == QLatin1String("videomix"))
    body.insert("material_id", "m1");
  else
    body.insert("style_id", "st1");
  return body;
}

std::optional<Reply> StoryboardStudio::answer(const Request& r, const std::string& baseUrl) {
  // Accepted submissions go on to the works, which make the work.
  if (isSubmissionPath(r.path)) return refusedSubmission(r);
  const QString base = QString::fromStdString(baseUrl);
  QString type = r.bodyObject().value("type").toString();
  if (r.path == kSbConfigPath) {
    QStringList without;
    // A type may end in a list of keys to leave out. For videomix[no:a,b], 16 long with the
    // bracket at 8, mid takes 3 characters from 12, which is a,b, and the type becomes videomix.
    // The ending has to go before storyboardConfig is called, or the comparison with videomix
    // would fail.
    if (const qsizetype at = type.indexOf(QStringLiteral("[no:")); at >= 0 && type.endsWith(QLatin1Char(']'))) {
      without = type.mid(at + 4, type.size() - at - 5).split(QLatin1Char(','));
      type = type.left(at);
    }
    QJsonObject c = storyboardConfig(base, type == QLatin1String("videomix"));
    for (const QString& key : without) c.remove(key);
    return Reply::ok(c);
  }
  if (r.path == kSbImageConfigPath) return Reply::ok(imageToVideoConfig(base));
  if (r.path == kSbCutPath) return textCut(r);
  // The talking-head voice pages' writing modules.
  if (r.path == kSbModulePath && (type == QLatin1String("lips_image") || type == QLatin1String("lips_video")))
    return Reply::ok(QJsonObject{
        {"list", QJsonArray{QJsonObject{{"type", "writing"}, {"title", "口播文案"}, {"from", type}},
                            QJsonObject{{"type", "text_cut"}, {"title", "文案提取"}, {"from", type}}}}});
  if (r.path == kSbModulePath) {
    QJsonArray list{QJsonObject{{"type", "writing"}, {"title", "AI写作"}, {"from", "aiVideoTextCreate"}},
                    QJsonObject{{"type", "text_cut"}, {"title", "文案提取"}, {"from", "aiVideoTextCreate"}}};
    // The writing tools of the sheet, "0", "12", "0", "15": the two without a tool get no tab.
    list.insert(1, QJsonObject{{"type", "prompt_tool"}, {"title", "故事脚本"}, {"tool_id", "12"}, {"from", "aiVideoTextCreate"}});
    list.append(QJsonObject{{"type", "prompt_tool"}, {"title", "画面描述"}, {"tool_id", "15"}, {"from", "aiVideoTextCreate"}});
    return Reply::ok(QJsonObject{{"list", list}});
  }
  if (r.path == kSbExamplePath) {
    if (type.endsWith(QStringLiteral("[fail]"))) return Reply::failure(10010, "示例加载失败");
    QJsonArray list;
    const int n = type == QLatin1String("text2video") ? 1 : 3;
    for (int i = 1; i <= n; ++i) list.append(exampleOf(base, type, i));
    return Reply::ok(QJsonObject{{"list", list}});
  }
  // nullopt here means the path is not handled, whereas for a submission above it means accepted.
  return std::nullopt;
}

}  // namespace localbackend
