/*
 * Plays the dance templates' part of the back end: configuration, template pages, prices and the
 * checks on a submission. DanceStudio::answer() dispatches on the path and hands the JSON body to
 * a local handler, which takes templates and pictures from catalogueTemplate() and
 * examplePicture(). A submission that passes its checks yields nullopt, which leaves making the
 * work to the caller. Replies are computed from the request and the base address alone, so equal
 * requests get equal replies. The base address must end with a slash, because paths are appended
 * to it directly.
 */
#include "tests/backend/dance_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

constexpr const char* kDanceConfigPath = "/tweetVideoDance/config";
constexpr const char* kDanceTemplatePath = "/tweetVideoDance/template";
constexpr const char* kDanceSubmitPath = "/tweetVideoDance/submitVideoDance";
constexpr const char* kDanceCreditsPath = "/credits/check";
constexpr const char* kDanceProSubmitPath = "/tweetVideoDance/submitVideoDancePro";

// The sizes of the three lip-sync clips the templates reuse.
constexpr int kDanceClipSizes[3][2] = {{270, 480}, {320, 320}, {480, 270}};

// The custom tab's configuration: the examples scripts/make-guide-media --dance-pro made, and
// the limits of a prepared dance video.
Reply danceProConfig(const std::string& baseUrl) {
  const QString base = QString::fromStdString(baseUrl) + QStringLiteral("static/dance/");
  QJsonArray videos, images;
  for (int n = 0; n < 2; ++n) {
    // These sizes are JSON numbers, while catalogueTemplate() sends width and height as decimal
    // text.
    videos.append(QJsonObject{{"cover", base + QStringLiteral("pro_video_%1.jpg").arg(n)},
                              {"video", base + QStringLiteral("pro_video_%1.mp4").arg(n)},
                              {"video_width", 360},
                              {"video_height", 640}});
    images.append(QJsonObject{{"image", base + QStringLiteral("pro_image_%1.jpg").arg(n)},
                              {"image_width", 540},
                              {"image_height", 960}});
  }
  return Reply::ok(QJsonObject{
      {"config", QJsonObject{{"example", QJsonObject{{"video", videos}, {"image", images}}},
                             {"pixel", QJsonObject{{"min", 256}, {"max", 640}}},
                             {"image_crop", QJsonArray{"9:16", "3:4"}},
                             {"video_extension", QJsonArray{"mp4", "MOV"}},
                             {"video_duration", QJsonObject{{"min", 3}, {"max", 30}}},
                             {"video_size", QJsonObject{{"min", 256}, {"max", 2048}}},
                             {"fps", QJsonObject{{"min", 15}, {"max", 24}}},
                             {"bit", QJsonObject{{"min", 0}, {"max", 300000}}}}}});
}

// A video_url whose query holds "case=warn", "case=deny" or "case=list" answers 11005, 10010
// or a list as data; a missing address or size is 10003.
std::optional<Reply> danceProSubmit(const QJsonObject& body) {
  // toString() gives an empty text for a value that is not a string, so a size sent as a number is
  // refused like a missing one. The message names the first key that fails, in this order.
  for (const char* key : {"video_url", "video_size", "image_url", "image_size"})
    if (body.value(QLatin1String(key)).toString().isEmpty()) return Reply::failure(10003, std::string("参数错误: ") + key);
  if (body.value("type").toString() != QLatin1String("video_dance_pro")) return Reply::failure(10003, "参数错误: type");
  const QString video = body.value("video_url").toString();
  // The cases are found anywhere in the address, but only after the fields and the type have
  // passed, so a request needs a complete body to reach them.
  if (video.contains(QLatin1String("case=warn"))) return Reply::failure(11005, "今日舞蹈秀次数已用完，请明天再来");
  if (video.contains(QLatin1String("case=deny"))) return Reply::failure(10010, "视频不符合要求");
  if (video.contains(QLatin1String("case=list"))) return Reply::ok(QJsonArray{QJsonObject{{"works_id", "w-list"}}});
  return std::nullopt;
}

Reply danceConfig(const QJsonObject& body, const std::string& baseUrl) {
  // This test must stay ahead of the next one, which refuses everything but "video_dance".
  if (body.value("type").toString() == QLatin1String("video_dance_pro")) return danceProConfig(baseUrl);
  if (body.value("type").toString() != QLatin1String("video_dance")) return Reply::failure(10003, "参数错误: type");
  QJsonArray examples;
  for (int n = 0; n < 3; ++n) examples.append(DanceStudio::examplePicture(n, baseUrl));
  return Reply::ok(QJsonObject{{"config", QJsonObject{{"image_crop", QJsonArray{"1:1", "3:4", "9:16"}}, {"example", examples}}}});
}

Reply danceTemplatePage(const QJsonObject& body, const std::string& baseUrl) {
  const QJsonValue pageValue = body.value("page");
  bool ok = false;
  // The page has to be text: a JSON number leaves ok false and is refused, and so are "abc" and
  // "0".
  const int page = pageValue.isString() ? pageValue.toString().toInt(&ok) : 0;
  if (!ok || page < 1) return Reply::failure(10003, "参数错误: page");
  // From page 8 on the data is an object without a list key, which is not the same as an empty
  // list.
  if (page > DanceStudio::kTemplatePages + 1) return Reply::ok(QJsonObject());
  QJsonArray list;
  if (page == DanceStudio::kTemplatePages + 1) {
    // Template 0 with two keys overwritten: its width becomes the number 540 instead of the text
    // "270", while its height stays the text "480".
    QJsonObject odd = DanceStudio::catalogueTemplate(0, baseUrl);
    odd.insert("template_id", "dnum");
    odd.insert("width", 540);
    list.append(odd);
  } else {
    // Page and index give the template number: page 2 with i = 3 is (2 - 1) * 10 + 3 = 13, so
    // "d13"; page 6 ends at 59.
    for (int i = 0; i < DanceStudio::kTemplatesPerPage; ++i)
      list.append(DanceStudio::catalogueTemplate((page - 1) * DanceStudio::kTemplatesPerPage + i, baseUrl));
  }
  return Reply::ok(QJsonObject{{"list", list}});
}

// The picture fields are checked before the template id, so "warn", "deny" and "list" take effect
// only with an image_url and an image_size. An unknown or missing template_id is not refused here;
// it gives nullopt like a good one.
std::optional<Reply> danceSubmit(const QJsonObject& body) {
  const QString id = body.value("template_id").toString();
  if (body.value("image_url").toString().isEmpty()) return Reply::failure(10003, "参数错误: image_url");
  if (body.value("image_size").toString().isEmpty()) return Reply::failure(10003, "参数错误: image_size");
  if (id == QLatin1String("warn")) return Reply::failure(11005, "今日舞蹈秀次数已用完，请明天再来");
  if (id == QLatin1String("deny")) return Reply::failure(10010, "模板已下架");
  if (id == QLatin1String("list")) return Reply::ok(QJsonArray{QJsonObject{{"works_id", "w-list"}}});
  return std::nullopt;
}

}  // namespace

QString DanceStudio::examplePicture(int n, const std::string& baseUrl) {
  return QString::fromStdString(baseUrl) + QStringLiteral("drawn/dance-example-%1.png?w=540&h=960").arg(n);
}

QJsonObject DanceStudio::catalogueTemplate(int n, const std::string& baseUrl) {
  const QString base = QString::fromStdString(baseUrl);
  // Two digits with a leading zero: n = 4 gives "d04".
  const QString id = QStringLiteral("d%1").arg(n, 2, 10, QLatin1Char('0'));
  // One index picks both the size and the file, so they belong together: n = 4 takes clip 1, which
  // is 320 x 320 and template_1.mp4.
  const int clip = n % 3;
  const int w = kDanceClipSizes[clip][0], h = kDanceClipSizes[clip][1];
  QJsonObject t{{"template_id", id},
                {"title", QStringLiteral("舞蹈模板 %1").arg(n + 1)},
                {"cover_url", base + QStringLiteral("drawn/dance-%1.png?w=%2&h=%3").arg(id).arg(w).arg(h)},
                {"video_url", base + QStringLiteral("static/lipsync/template_%1.mp4").arg(clip)},
                {"width", QString::number(w)},
                {"height", QString::number(h)}};
  // These changes come after the addresses are built, so only the reported size is odd: the cover
  // of d03 is still asked for with w=270 and h=480.
  if (n == 3) t.insert("width", "0");
  if (n == 5) t.remove("height");
  if (n == 7) t.insert("width", "abc");
  return t;
}

// True only for the two paths that get a reply from answer() whatever the body holds. For the
// credits and submission paths answer() can return nullopt.
bool DanceStudio::isDancePath(const std::string& path) {
  return path == kDanceConfigPath || path == kDanceTemplatePath;
}

std::optional<Reply> DanceStudio::answer(const Request& r, const std::string& baseUrl) {
  // The path alone does not decide: a credits_type that neither check knows runs through to
  // nullopt. The price is a number, the balance a text, and credits_free is null.
  if (r.path == kDanceCreditsPath && r.bodyObject().value("credits_type").toString() == QLatin1String("video_dance_credits"))
    return Reply::ok(QJsonObject{
        {"check", QJsonObject{{"credits", 20}, {"orig_credits", 20}, {"total_credits", "66"}, {"credits_free", QJsonValue()}}},
        {"credits", "66"}});
  // Here the price of 40 lies below orig_credits, 50; the plain type has 20 for both.
  if (r.path == kDanceCreditsPath &&
      r.bodyObject().value("credits_type").toString() == QLatin1String("video_dance_pro_credits"))
    return Reply::ok(QJsonObject{
        {"check", QJsonObject{{"credits", 40}, {"orig_credits", 50}, {"total_credits", "77"}, {"credits_free", QJsonValue()}}},
        {"credits", "77"}});
  if (r.path == kDanceProSubmitPath) return danceProSubmit(r.bodyObject());
  if (r.path == kDanceConfigPath) return danceConfig(r.bodyObject(), baseUrl);
  if (r.path == kDanceTemplatePath) return danceTemplatePage(r.bodyObject(), baseUrl);
  if (r.path == kDanceSubmitPath) return danceSubmit(r.bodyObject());
  return std::nullopt;
}

}  // namespace localbackend
