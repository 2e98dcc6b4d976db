/*
 * Serves the speech-text extraction requests of the test back end from the request body alone,
 * keeping no state between calls. The path picks a branch, whose checks run in order, so the first
 * that matches decides the answer. Uploaded bytes are reached only through the lookup the caller
 * passes in, and a path outside these three gives nullopt.
 */
#include "tests/backend/extract_studio.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include "tests/backend/peer_crypto.h"

namespace localbackend {

namespace {

const std::string kConfigPath = "/tweetAudio2Text/config";
const std::string kAnalysisPath = "/tweetAudio2Text/videoAnalysis";
const std::string kSubmitPath = "/tweetAudio2Text/submit";

QJsonObject extractLimits() {
  return {{"max_audio_duration", QJsonObject{{"limit", 60}, {"text", "视频时长不能超过60分钟"}}},
          {"max_audio_size", QJsonObject{{"limit", 50}, {"text", "音频大小不能超过50MB"}}}};
}

// A missing key or a value that is not text reads as "", so callers need no separate check for it.
std::string textOf(const QJsonObject& o, const char* key) {
  return o.value(QLatin1String(key)).toString().toStdString();
}

bool holds(const std::string& text, const char* marker) { return text.find(marker) != std::string::npos; }

}  // namespace

bool ExtractStudio::isExtractPath(const std::string& path) {
  return path == kConfigPath || path == kAnalysisPath || path == kSubmitPath;
}

std::optional<Reply> ExtractStudio::answer(const Request& r, const std::string& baseUrl, const ObjectBytes& objects) {
  const QJsonObject body = r.bodyObject();
  if (r.path == kConfigPath) {
    const std::string from = textOf(body, "from");
    if (from != "shipin" && from != "lianjie") return Reply::failure(10003, "参数错误: from");
    const char* placeholder = from == "shipin" ? "点击上传视频，支持mp4、mov格式，时长不超过60分钟"
                                               : "粘贴抖音、快手、小红书等平台的视频分享链接";
    return Reply::ok(QJsonObject{{"placeholder", placeholder}, {"limit", extractLimits()}});
  }
  if (r.path == kAnalysisPath) {
    const std::string text = textOf(body, "text");
    // Tested first, so a text holding both "[11005]" and "[fail]" answers 11005.
    if (holds(text, "[11005]")) return Reply::failure(11005, "今日解析次数已用完");
    if (holds(text, "[fail]") || text.empty()) return Reply::failure(10010, "链接解析失败，请检查链接");
    if (holds(text, "[file]")) return Reply::ok(QJsonObject{{"video_url", "file:///etc/passwd"}});
    // baseUrl must end in "/", since the leading slash of kClipPath is dropped before joining.
    return Reply::ok(QJsonObject{{"video_url", QString::fromStdString(baseUrl + std::string(kClipPath).substr(1))}});
  }
  if (r.path == kSubmitPath) {
    if (holds(textOf(body, "type"), "[11005]")) return Reply::failure(11005, "积分不足，请充值后再试");
    const std::string url = textOf(body, "audio_url");
    const std::string marker = "/cos/";
    const size_t at = url.find(marker);
    std::optional<std::string> bytes;
    // The key is everything after the first "/cos/": ".../cos/a/b.mp3" looks up "a/b.mp3". Without
    // the marker no lookup is made and the answer is the same as for an unknown object.
    if (at != std::string::npos) bytes = objects(url.substr(at + marker.size()));
    if (!bytes) return Reply::failure(10003, "音频不存在");
    // A plain text comparison, so the digest must match in letter case too.
    if (md5Hex(*bytes) != textOf(body, "audio_md5")) return Reply::failure(10003, "音频校验失败");
    Reply reply = Reply::ok(QJsonObject{{"text", kText}});
    reply.delayMs = kSubmitDelayMs;
    return reply;
  }
  return std::nullopt;
}

}  // namespace localbackend
