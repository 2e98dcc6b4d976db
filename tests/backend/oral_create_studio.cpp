/*
 * Answers the configuration, price and submission requests of talking-head creation from fixed
 * values, with marker texts in the body choosing refusals and unusual reply shapes. answer() goes
 * by path first and then by body field, and its branches depend on their order. A submission that
 * passes the checks gives nullopt, which leaves the making of the work to the next answerer. No
 * state is kept between requests.
 */
#include "tests/backend/oral_create_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

constexpr const char* kOralConfigPath = "/tweetLipsVideo/config";
constexpr const char* kOralSubmitImagePath = "/tweetLipsVideo/submitImageTranslation";
constexpr const char* kOralCreditsPath = "/credits/check";
constexpr const char* kOralSubmitVideoPath = "/tweetLipsVideo/submitVideoTranslation";

// The outer object's limits are plain numbers, while `extension` and `crop` are lists.
QJsonObject oralImageConfig() {
  return QJsonObject{{"placeholder", "支持 #EXT# 格式，单人正脸照片效果最佳"},
                     {"extension", QJsonArray{"jpg", "png"}},
                     {"pixel", QJsonObject{{"min", 512}, {"max", 4096}}},
                     {"crop", QJsonArray{"9:16", "3:4", "1:1"}},
                     {"size", QJsonObject{{"min", 0}, {"max", 10}}}};
}

QJsonObject oralVideoConfig() {
  return QJsonObject{{"placeholder", "支持 #EXT# 格式，时长 #MIN#-#MAX# 秒，单人正脸视频效果最佳"},
                     {"extension", QJsonArray{"mp4", "mov"}},
                     {"duration", QJsonObject{{"min", 10}, {"max", 300}}},
                     {"pixel", QJsonObject{{"min", 360}, {"max", 1280}}},
                     {"fps", QJsonObject{{"min", 15}, {"max", 60}}},
                     {"bit", QJsonObject{{"min", 0}, {"max", 2000000}}},
                     {"size", QJsonObject{{"min", 0}, {"max", 200}}}};
}

bool oralIsWeb(const QString& s) { return s.startsWith("http://") || s.startsWith("https://"); }

}  // namespace

// The credits path is not counted here, although answer() replies to it for two credits types.
bool OralCreateStudio::isOralCreatePath(const std::string& path) {
  return path == kOralConfigPath || path == kOralSubmitImagePath || path == kOralSubmitVideoPath;
}

std::optional<Reply> OralCreateStudio::answer(const Request& r) {
  const QJsonObject body = r.bodyObject();
  // Any other credits_type matches no branch below and ends as nullopt at the image path test.
  if (r.path == kOralCreditsPath && body.value("credits_type").toString() == QLatin1String("lips_image_credits"))
    return Reply::ok(QJsonObject{
        {"check", QJsonObject{{"credits", 40}, {"orig_credits", 50}, {"total_credits", "120"}, {"credits_free", QJsonValue()}}},
        {"credits", "120"}});
  if (r.path == kOralCreditsPath && body.value("credits_type").toString() == QLatin1String("lips_video_credits"))
    return Reply::ok(QJsonObject{
        {"check", QJsonObject{{"credits", 60}, {"orig_credits", 80}, {"total_credits", "120"}, {"credits_free", QJsonValue()}}},
        {"credits", "120"}});
  // Must stay ahead of the general configuration branch, which takes whatever type is left as an
  // image request.
  if (r.path == kOralConfigPath && body.value("type").toString() == QLatin1String("lips_video")) {
    const QString from = body.value("from").toString();
    if (from == QLatin1String("refuse")) return Reply::failure(10010, "配置暂不可用");
    if (from == QLatin1String("list")) return Reply::ok(QJsonObject{{"video_config", QJsonArray{oralVideoConfig()}}});
    return Reply::ok(QJsonObject{{"video_config", oralVideoConfig()}});
  }
  if (r.path == kOralSubmitVideoPath) {
    const QString video = body.value("video_url").toString();
    const QString audio = body.value("audio_id").toString();
    // The field check comes before the markers: "warn" with a video_url that is no web address
    // gives 10003, not 11005.
    if (!oralIsWeb(video) || audio.isEmpty()) return Reply::failure(10003, "参数错误");
    if (audio == QLatin1String("warn")) return Reply::failure(11005, "今日生成次数已达上限");
    // A success without works_id, for a client that has to cope with a missing id.
    if (video.contains("noworks")) return Reply::ok(QJsonObject{{"queued", true}});
    return std::nullopt;  // the works make the work
  }
  if (r.path == kOralConfigPath) {
    const QString from = body.value("from").toString();
    if (from == QLatin1String("refuse")) return Reply::failure(10010, "配置暂不可用");
    if (from == QLatin1String("list")) return Reply::ok(QJsonObject{{"image_config", QJsonArray{oralImageConfig()}}});
    return Reply::ok(QJsonObject{{"image_config", oralImageConfig()}});
  }
  // Past this line the request can only be an image submission, checked in the same order as the
  // video one.
  if (r.path != kOralSubmitImagePath) return std::nullopt;
  const QString image = body.value("image_url").toString();
  const QString audio = body.value("audio_id").toString();
  if (!oralIsWeb(image) || audio.isEmpty()) return Reply::failure(10003, "参数错误");
  if (audio == QLatin1String("warn")) return Reply::failure(11005, "今日生成次数已达上限");
  if (image.contains("noworks")) return Reply::ok(QJsonObject{{"queued", true}});
  return std::nullopt;  // the works make the work
}

}  // namespace localbackend
