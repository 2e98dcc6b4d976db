/*
 * Serves fixed JSON for making video from one picture or from a first and last frame. answer()
 * picks a configuration by path alone, but prices and example cases by path and body type
 * together, and returns nullopt for everything else. The anonymous helpers build the repeated
 * parts: a model entry, a case and a cost reply. Nothing is stored between calls, so the order of
 * requests does not matter.
 */
#include "tests/backend/sora_image_video_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

// The credits argument is the name of a credits type, not an amount; a client sends it back to
// "/credits/check", where answer() has to recognise it. The empty aspect_ratio and sound arrays
// keep the keys present while offering no choice.
QJsonObject imageVideoModel(const QString& id, const QString& name, const QString& credits) {
  return QJsonObject{{"model_id", id},
                     {"name", name},
                     {"credits_type", credits},
                     {"desc", ""},
                     {"args", QJsonObject{{"duration", QJsonArray{5, 10}},
                                          {"resolution", QJsonArray{"720p", "1080p"}},
                                          {"aspect_ratio", QJsonArray{}},
                                          {"sound", QJsonArray{}}}}};
}

// The type is part of the id, which in turn names the drawn pictures: type "sora" with i = 2 gives
// "sora-case-2" and "drawn/sora-case-2-left.png". This keeps the pictures of the two types apart.
QJsonObject imageVideoCase(const QString& base, const QString& type, int i) {
  const QString id = QStringLiteral("%1-case-%2").arg(type).arg(i);
  // A frame case always has two pictures, a start and an end. For "sora" just the second case
  // does, so its two cases show both picture counts.
  const bool two = type == QLatin1String("sora_image2frame") || i == 2;
  QJsonObject params{{"image_num", two ? "2" : "1"},
                     {"image_url", base + QStringLiteral("drawn/%1-left.png?w=600&h=800").arg(id)},
                     {"image_url2", two ? base + QStringLiteral("drawn/%1-right.png?w=600&h=800").arg(id) : QString()},
                     {"image_size", QJsonArray{600, 800}},
                     {"image_size2", two ? QJsonArray{600, 800} : QJsonArray{}},
                     {"prompt", QStringLiteral("示例描述%1").arg(i)},
                     {"model_id", ""}};
  // Frame cases go without this key altogether instead of carrying an empty value.
  if (type == QLatin1String("sora")) params.insert("gen_method", "prompt");
  // The explore_id is 801 or 802 for both types, so it is unique within one reply but not across
  // them.
  return QJsonObject{{"explore_id", QStringLiteral("%1").arg(800 + i)},
                     {"type", type},
                     {"page", ""},
                     {"title", QStringLiteral("图生视频示例%1").arg(i)},
                     {"label", "图生视频"},
                     {"label2", ""},
                     {"media", "video"},
                     {"image_url", base + QStringLiteral("drawn/%1.png?w=540&h=960").arg(id)},
                     {"image_size", "[540, 960]"},
                     {"video_url", base + QStringLiteral("made/work.mp4")},
                     {"avg_color", "#6E7F99"},
                     {"viewed", "860"},
                     {"params", QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))},
                     {"use_params", "1"},
                     {"is_collect", "0"},
                     {"unable", "0"},
                     {"activity", "0"},
                     {"desc", ""}};
}

// The price is a JSON number in both fields, while the balance is the string "150" and
// credits_free is null. Clients therefore have to read both kinds of value.
Reply imageVideoCost(int credits) {
  return Reply::ok(QJsonObject{
      {"check", QJsonObject{{"credits", credits}, {"orig_credits", credits}, {"total_credits", "150"}, {"credits_free", QJsonValue()}}},
      {"credits", "150"}});
}

}  // namespace

// Lists just the paths that need no look at the body; the shared credits and case paths are
// decided inside answer().
bool SoraImageVideoStudio::isImageVideoPath(const std::string& path) {
  return path == "/tweetSora/image2videoConfig" || path == "/tweetSora/image2frameConfig";
}

std::optional<Reply> SoraImageVideoStudio::answer(const Request& r, const std::string& baseUrl) {
  const QString base = QString::fromStdString(baseUrl);
  const QJsonObject body = r.bodyObject();
  // Here the prompts are an object keyed by picture count, as the crop ratios are, so a client
  // looks up "1" or "2" first.
  if (r.path == "/tweetSora/image2videoConfig")
    return Reply::ok(QJsonObject{
        {"pixel", QJsonObject{{"min", 256}, {"max", 4096}}},
        {"prompt", QJsonObject{{"1", QJsonArray{QJsonObject{{"title", "微风"}, {"prompt", "微风吹过，发丝轻轻飘动"}},
                                                QJsonObject{{"title", "转身"}, {"prompt", "人物缓缓转身，微笑"}}}},
                               {"2", QJsonArray{QJsonObject{{"title", "拥抱"}, {"prompt", "两人走近，相互拥抱"}}}}}},
        {"crop", QJsonObject{{"1", QJsonArray{"9:16", "16:9"}}, {"2", QJsonArray{"9:16", "1:1"}}}},
        {"gen_models", QJsonArray{imageVideoModel("iv1", "图生模型", "sora_credits")}}});
  // The pixel limits sit inside config in this layout and the prompts are a plain array. Crop has
  // the key "2" alone, in line with the frame cases, which always carry two pictures.
  if (r.path == "/tweetSora/image2frameConfig")
    return Reply::ok(QJsonObject{
        {"config", QJsonObject{{"placeholder", "描述首帧到尾帧的变化"},
                               {"text_length", QJsonObject{{"min", 1}, {"max", 500}}},
                               {"pixel", QJsonObject{{"min", 256}, {"max", 4096}}}}},
        {"prompt", QJsonArray{QJsonObject{{"title", "日落"}, {"prompt", "天色由明转暗，夕阳落下"}}}},
        {"crop", QJsonObject{{"2", QJsonArray{"9:16", "16:9"}}}},
        {"gen_models", QJsonArray{imageVideoModel("fr1", "首尾帧模型", "sora_image2frame_credits"),
                                    imageVideoModel("fr2", "首尾帧模型Pro", "sora_image2frame_credits")}}});
  // Both names are compared whole, so a longer one such as "sora_daihuo_credits" does not match
  // and drops through to nullopt. The cost is 30 for either type, whatever the duration or
  // resolution.
  if (r.path == "/credits/check") {
    const QString type = body.value("credits_type").toString();
    if (type == QLatin1String("sora_credits") || type == QLatin1String("sora_image2frame_credits"))
      return imageVideoCost(30);
  }
  // The type also goes into imageVideoCase(), where it decides the ids, the number of pictures and
  // gen_method.
  if (r.path == "/tweet/hotCase") {
    const QString type = body.value("type").toString();
    if (type == QLatin1String("sora") || type == QLatin1String("sora_image2frame")) {
      QJsonArray cases;
      for (int i = 1; i <= 2; ++i) cases.append(imageVideoCase(base, type, i));
      return Reply::ok(QJsonObject{{"case", cases}});
    }
  }
  return std::nullopt;
}

}  // namespace localbackend
