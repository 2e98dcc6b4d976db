/*
 * Answers the lip-sync requests of the local back end from fixed rules and keeps no state between
 * calls. The path picks a builder, and special values of `from` or `template_id` pick the refusals
 * and the odd reply shapes. An empty answer hands the request on to the next studio in
 * LocalBackend's chain; an accepted submission leaves this way. The URLs in the replies are built
 * on the running server's base URL, so they point back at its own drawn and mounted files.
 */
#include "tests/backend/lipsync_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

constexpr const char* kTemplateInfoPath = "/tweetLipsSync/templateInfo";
constexpr const char* kLipSyncConfigPath = "/tweetLipsSync/config";
constexpr const char* kLipSyncTemplatePath = "/tweetLipsSync/template";
constexpr const char* kLipSyncSubmitPath = "/tweetLipsSync/submit";
constexpr const char* kLipSyncCreditsPath = "/credits/check";

// The sizes of the three made clips.
constexpr int kLipSyncClipSizes[3][2] = {{270, 480}, {320, 320}, {480, 270}};

// The custom page's parts: a demo clip, examples (clips and pictures of make-guide-media) and
// the limits; "custom-bare" leaves them all out, "custom-mov" keeps ".MOV" sources and
// "custom-long" asks for 8 s at least.
void lipSyncCustomParts(QJsonObject& config, const QString& from, const std::string& baseUrl) {
  if (from == QLatin1String("custom-bare")) return;
  // The base URL ends in a slash, so the paths added here must not begin with one.
  const QString base = QString::fromStdString(baseUrl) + QStringLiteral("static/");
  auto video = [&](const QString& clip, const QString& cover, int w, int h) {
    // `duration` goes out as JSON null and both path fields as empty text, so a reader has to cope
    // with clips of unknown length.
    return QJsonObject{{"cover", base + cover}, {"video", base + clip}, {"video_width", w}, {"video_height", h},
                       {"path_cover", ""}, {"path", ""}, {"duration", QJsonValue()}};
  };
  auto picture = [&](const QString& file, int w, int h) {
    return QJsonObject{{"image", base + file}, {"image_width", w}, {"image_height", h}, {"path", ""}};
  };
  config.insert("guide_video", video("works/work_1.mp4", "works/work_1.jpg", 360, 640));
  QJsonArray videos, pictures;
  for (int n = 0; n < 3; ++n) {
    videos.append(video(QStringLiteral("examples/example_%1.mp4").arg(n), QStringLiteral("examples/example_%1.jpg").arg(n),
                        360, 640));
    pictures.append(picture(QStringLiteral("works/work_%1.jpg").arg(n), 360, 640));
  }
  config.insert("example", QJsonObject{{"video", videos}, {"image", pictures}});
  config.insert("pixel", QJsonObject{{"min", 256}, {"max", 1280}});
  config.insert("video_extension", from == QLatin1String("custom-mov") ? QJsonArray{"MOV"} : QJsonArray{"mp4", "mov"});
  config.insert("video_duration", QJsonObject{{"min", from == QLatin1String("custom-long") ? 8 : 5}, {"max", 600}});
  config.insert("fps", QJsonObject{{"min", 15}, {"max", 30}});
  config.insert("bit", QJsonObject{{"min", 0}, {"max", 800000}});
}

Reply lipSyncConfig(const QString& from, const std::string& baseUrl) {
  // The crop ratios go in first and are taken out again below for the values that want none; the
  // parts and `custom` are added in between.
  QJsonObject config{{"image_crop", QJsonArray{"1:1", "3:4", "9:16"}}};
  lipSyncCustomParts(config, from, baseUrl);
  // These cases vary the type of `open` as well as its value: a boolean, the text "false", the
  // number 1. Values not named here, "custom-bare" and "custom-mov" among them, reach the last
  // branch and get true; "custom-missing" alone gets no `custom` key.
  if (from == QLatin1String("custom-off")) config.insert("custom", QJsonObject{{"open", false}});
  else if (from == QLatin1String("custom-text")) config.insert("custom", QJsonObject{{"open", "false"}});
  else if (from == QLatin1String("custom-number")) config.insert("custom", QJsonObject{{"open", 1}});
  else if (from != QLatin1String("custom-missing")) config.insert("custom", QJsonObject{{"open", true}});
  if (from == QLatin1String("no-crop") || from == QLatin1String("custom-bare") || from == QLatin1String("custom-mov") ||
      from == QLatin1String("custom-long"))
    config.remove("image_crop");
  if (from == QLatin1String("config-list")) return Reply::ok(QJsonObject{{"config", QJsonArray{config}}});
  return Reply::ok(QJsonObject{{"config", config}});
}

Reply lipSyncTemplatePage(const QJsonObject& body, const std::string& baseUrl) {
  const QJsonValue pageValue = body.value("page");
  bool ok = false;
  // Only text counts: a JSON number 1 leaves `ok` false and is refused just like "0" or "abc".
  const int page = pageValue.isString() ? pageValue.toString().toInt(&ok) : 0;
  if (!ok || page < 1) return Reply::failure(10003, "参数错误: page");
  QJsonArray list;
  // Page 2 lists the templates 8 to 15. Page 4 and later are still a success, with an empty list,
  // which is how a pager learns that it has reached the end.
  if (page <= LipSyncStudio::kTemplatePages)
    for (int i = 0; i < LipSyncStudio::kTemplatesPerPage; ++i)
      list.append(LipSyncStudio::catalogueTemplate((page - 1) * LipSyncStudio::kTemplatesPerPage + i, baseUrl));
  return Reply::ok(QJsonObject{{"list", list}});
}

// The custom page's three keys: its `from` picks the refusals.
std::optional<Reply> lipSyncCustomSubmit(const QJsonObject& body) {
  // The caller has already checked `image_url`, so a body without both URLs is refused for the
  // picture, not for the video.
  if (body.value("video_url").toString().isEmpty()) return Reply::failure(10003, "参数错误: video_url");
  const QString from = body.value("from").toString();
  if (from == QLatin1String("warn")) return Reply::failure(11005, "今日对口型次数已用完，请明天再来");
  if (from == QLatin1String("deny")) return Reply::failure(10010, "视频无法识别人脸");
  if (from == QLatin1String("list")) return Reply::ok(QJsonArray{QJsonObject{{"works_id", "w-list"}}});
  return std::nullopt;
}

std::optional<Reply> lipSyncSubmit(const QJsonObject& body) {
  const QString id = body.value("template_id").toString();
  if (body.value("image_url").toString().isEmpty()) return Reply::failure(10003, "参数错误: image_url");
  // Presence of the key decides, not its value: an empty `template_id` still counts as a template
  // submission and is accepted below.
  if (!body.contains("template_id")) return lipSyncCustomSubmit(body);
  if (id == QLatin1String("warn")) return Reply::failure(11005, "今日对口型次数已用完，请明天再来");
  if (id == QLatin1String("deny")) return Reply::failure(10010, "模板已下架");
  if (id == QLatin1String("list")) return Reply::ok(QJsonArray{QJsonObject{{"works_id", "w-list"}}});
  // Nothing to refuse: the empty answer lets builtIn() go on to the works studio.
  return std::nullopt;
}

QJsonObject lipSyncTemplate(const QString& id, const QString& title, const std::string& baseUrl) {
  const QString base = QString::fromStdString(baseUrl);
  // The cover is drawn at the very size that `width` and `height` state, and both of these are
  // text, not numbers.
  return QJsonObject{{"template_id", id},
                     {"title", title},
                     {"cover_url", base + QStringLiteral("drawn/lipsync-%1.png?w=540&h=960").arg(id)},
                     {"video_url", base + QStringLiteral("made/work.mp4")},
                     {"width", "540"},
                     {"height", "960"}};
}

}  // namespace

QJsonObject LipSyncStudio::catalogueTemplate(int n, const std::string& baseUrl) {
  const QString base = QString::fromStdString(baseUrl);
  // Two digits with a leading zero, so n = 3 gives "t03" while its title shows 4. The id also
  // names the drawn cover and must keep to the letters, digits, "-" and "_" that route accepts.
  const QString id = QStringLiteral("t%1").arg(n, 2, 10, QLatin1Char('0'));
  // The three clips take turns: n = 4 gives clip 1, which is 320 by 320.
  const int clip = n % 3;
  const int w = kLipSyncClipSizes[clip][0], h = kLipSyncClipSizes[clip][1];
  QString width = QString::number(w), height = QString::number(h);
  // Only the stated size is spoilt. The cover's URL is built from `w` and `h`, so n = 3 says width
  // "0" but still has a cover of 270 by 480.
  if (n == 3) width = QStringLiteral("0");
  if (n == 12) height = QString();
  if (n == 21) width = QStringLiteral("abc");
  return QJsonObject{{"template_id", id},
                     {"title", QStringLiteral("口型模板 %1").arg(n + 1)},
                     {"cover_url", base + QStringLiteral("drawn/lipsync-%1.png?w=%2&h=%3").arg(id).arg(w).arg(h)},
                     {"video_url", base + QStringLiteral("static/lipsync/template_%1.mp4").arg(clip)},
                     {"width", width},
                     {"height", height}};
}

bool LipSyncStudio::isLipSyncPath(const std::string& path) {
  // The submit and credits paths are not claimed here, so knows() has to find them by another
  // studio, a handler or the canned data; otherwise they end as a 404 before answer() is asked.
  return path == kTemplateInfoPath || path == kLipSyncConfigPath || path == kLipSyncTemplatePath;
}

std::optional<Reply> LipSyncStudio::answer(const Request& r, const std::string& baseUrl) {
  // Other credit types share this path. They match no case below and fall through to the empty
  // answer, which leaves them to the later studios.
  if (r.path == kLipSyncCreditsPath && r.bodyObject().value("credits_type").toString() == QLatin1String("lips_sync_credits"))
    return Reply::ok(QJsonObject{
        {"check", QJsonObject{{"credits", 30}, {"orig_credits", 30}, {"total_credits", "88"}, {"credits_free", QJsonValue()}}},
        {"credits", "88"}});
  if (r.path == kLipSyncConfigPath) return lipSyncConfig(r.bodyObject().value("from").toString(), baseUrl);
  if (r.path == kLipSyncTemplatePath) return lipSyncTemplatePage(r.bodyObject(), baseUrl);
  // This may be empty as well, for a submission that passes the checks.
  if (r.path == kLipSyncSubmitPath) return lipSyncSubmit(r.bodyObject());
  if (r.path != kTemplateInfoPath) return std::nullopt;
  const QJsonValue idValue = r.bodyObject().value("template_id");
  if (!idValue.isString() || idValue.toString().isEmpty()) return Reply::failure(10003, "参数错误: template_id");
  const QString id = idValue.toString();
  if (id == QLatin1String("ls1") || id == QLatin1String("ls2") || id == QLatin1String("ls3"))
    return Reply::ok(QJsonObject{{"template", lipSyncTemplate(id, QStringLiteral("对口型模板 ") + id, baseUrl)}});
  if (id == QLatin1String("list"))
    return Reply::ok(QJsonObject{{"template", QJsonArray{lipSyncTemplate(id, "列表", baseUrl)}}});
  // Built whole and then cut, so the reply differs from a normal template by the missing key
  // alone.
  if (id == QLatin1String("nowidth")) {
    QJsonObject t = lipSyncTemplate(id, "无宽度", baseUrl);
    t.remove("width");
    return Reply::ok(QJsonObject{{"template", t}});
  }
  return Reply::failure(12002, "模板不存在");
}

}  // namespace localbackend
