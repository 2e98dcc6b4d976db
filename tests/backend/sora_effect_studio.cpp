/*
 * Serves fixed JSON for the video-effects pages of the test back end. answer() matches the request
 * path and, on paths shared with other features, a type in the body as well; it then builds the
 * reply from effectList() or effectCase(), or returns nullopt when the request is not its own. No
 * state is kept between requests, so equal requests get equal replies. The example cases refer to
 * effect ids from the list, which ties the two builders together.
 */
#include "tests/backend/sora_effect_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

const char kEffectType[] = "sora_image2effect";

// The picture counts repeat every four entries through (i - 1) % 4: e1 takes "1", e2 "2", e3
// "1,2", e4 "2,1", and e5 starts again at "1". Cases 1 and 2 below depend on e1 and e2 keeping
// their counts.
QJsonArray effectList(const QString& base) {
  static const char* const kCounts[] = {"1", "2", "1,2", "2,1"};
  QJsonArray list;
  for (int i = 1; i <= 20; ++i) {
    const QString id = QStringLiteral("e%1").arg(i);
    list.append(QJsonObject{{"effect_id", id},
                            {"name", QStringLiteral("特效%1").arg(i)},
                            {"image_num", kCounts[(i - 1) % 4]},
                            {"image_url", base + QStringLiteral("drawn/effect-%1.png?w=386&h=516").arg(id)}});
  }
  // This entry has neither a count nor a preview, so a client has to cope with both being empty
  // strings.
  list.append(QJsonObject{{"effect_id", "e0"}, {"name", "停用特效"}, {"image_num", ""}, {"image_url", ""}});
  return list;
}

// Case 1 uses one picture with e1, case 2 a pair with e2, whose count in the list is "2". Case 3
// uses one picture with e99, an id that effectList() never produces, to exercise a lookup that
// finds nothing. With one picture the second URL is an empty string and its size an empty array;
// the keys stay present.
QJsonObject effectCase(const QString& base, int i) {
  const QString id = QStringLiteral("effect-case-%1").arg(i);
  const bool two = i == 2;
  QJsonObject params{{"image_num", two ? "2" : "1"},
                     {"image_url", base + QStringLiteral("drawn/%1-left.png?w=600&h=800").arg(id)},
                     {"image_url2", two ? base + QStringLiteral("drawn/%1-right.png?w=600&h=800").arg(id) : QString()},
                     {"image_size", QJsonArray{600, 800}},
                     {"image_size2", two ? QJsonArray{600, 800} : QJsonArray{}},
                     {"gen_method", "effect"},
                     {"effect_id", i == 3 ? "e99" : (two ? "e2" : "e1")},
                     {"from", "create"}};
  // params is sent as a JSON string inside the JSON, so the client has to parse it a second time.
  // The outer image_size is likewise text, whereas the sizes within params are real arrays.
  return QJsonObject{{"explore_id", QStringLiteral("%1").arg(900 + i)},
                     {"type", kEffectType},
                     {"page", ""},
                     {"title", QStringLiteral("视频特效示例%1").arg(i)},
                     {"label", "视频特效"},
                     {"label2", ""},
                     {"media", "video"},
                     {"image_url", base + QStringLiteral("drawn/%1.png?w=540&h=960").arg(id)},
                     {"image_size", "[540, 960]"},
                     {"video_url", base + QStringLiteral("made/work.mp4")},
                     {"avg_color", "#6E7F99"},
                     {"viewed", "1.2k"},
                     {"params", QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))},
                     {"use_params", "1"},
                     {"is_collect", "0"},
                     {"unable", "0"},
                     {"activity", "0"},
                     {"desc", ""}};
}

}  // namespace

// Covers just the two paths that are answered whatever the body says. The credits and case paths
// are left out because they also depend on the body.
bool SoraEffectStudio::isEffectPath(const std::string& path) {
  return path == "/tweetSora/image2videoEffect" || path == "/tweetSora/image2effectConfig";
}

// The base URL is joined to relative paths such as "made/work.mp4" as it stands, so it must end
// with a slash.
std::optional<Reply> SoraEffectStudio::answer(const Request& r, const std::string& baseUrl) {
  const QString base = QString::fromStdString(baseUrl);
  const QJsonObject body = r.bodyObject();
  if (r.path == "/tweetSora/image2videoEffect") return Reply::ok(QJsonObject{{"effect", effectList(base)}});
  if (r.path == "/tweetSora/image2effectConfig")
    return Reply::ok(QJsonObject{{"pixel", QJsonObject{{"min", 256}, {"max", 4096}}},
                                 {"crop", QJsonObject{{"1", QJsonArray{"9:16", "16:9", "1:1"}},
                                                      {"2", QJsonArray{"9:16", "1:1"}}}}});
  // The price is a flat 20 and the request's other fields are not read. The default QJsonValue
  // keeps credits_free in the reply as an explicit null.
  if (r.path == "/credits/check" && body.value("credits_type").toString() == QLatin1String("sora_image2effect_credits"))
    return Reply::ok(QJsonObject{
        {"check", QJsonObject{{"credits", 20}, {"orig_credits", 20}, {"total_credits", "150"}, {"credits_free", QJsonValue()}}},
        {"credits", "150"}});
  if (r.path == "/tweet/hotCase" && body.value("type").toString() == QLatin1String(kEffectType)) {
    QJsonArray cases;
    for (int i = 1; i <= 3; ++i) cases.append(effectCase(base, i));
    return Reply::ok(QJsonObject{{"case", cases}});
  }
  // An empty result tells the caller that this request was not handled here, which is different
  // from a failure reply.
  return std::nullopt;
}

}  // namespace localbackend
