/*
 * Maps a module descriptor to a route and pushes that route with the module and its renew data.
 * Tool pages are found in a table by key, video pages by a chain of type tests. openWithImage()
 * builds the renew data for one picture and hands over to openToolPage() or openVideoPage(); these
 * check that the route is not already current, pack the arguments with jumpArgs() and start
 * pushAndReturn() without waiting for it.
 */
#include "app/features/works/module_jumps.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/state/play_records.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_post_data.h"
#include "app/state/works_records.h"

namespace {

// One table row: the keys that share a route, and the text that starts its log line. Both pointers
// refer to string literals, so the row owns no memory for them.
struct ToolRoute {
  QStringList keys;
  const char* route;
  const char* logText;
};

// Tested in order; the first row holding the key wins.
const QList<ToolRoute>& toolRoutes() {
  static const QList<ToolRoute> rows{
      {{"play_photo_repair"}, "/aiToolOldPhoto", "老照片修复 跳转 "},
      {{"play_photo_enhance"}, "/aiToolHiresFix", "高清修复 跳转 "},
      {{"play_inpaint", "play_remove_people", "play_remove_watermark"}, "/aiToolErasure",
       "AI消除/AI去路人/AI去水印 跳转 "},
      {{"play_remove_bg"}, "/aiToolRemoveBg", "AI抠图 跳转 "},
      {{"play_outpaint"}, "/aiToolOutPaint", "AI扩图 跳转 "},
      {{"play_image_add", "play_image_replace"}, "/aiToolAdd", "AI增加替换 跳转 "},
      {{"play_common_1"}, "/aiToolStyle1", "通用样式1 跳转 "},
      {{"play_common_4"}, "/aiToolStyle4", "通用样式4 跳转 "},
      {{"play_common_5"}, "/aiToolStyle5", "通用样式5 跳转 "},
  };
  return rows;
}

// A filled page hides the type completely: with page "play_outpaint" the type is not looked at,
// even if the table has no row for the page.
QString toolKey(const ModuleInfo& m) { return m.page.isEmpty() ? m.type : m.page; }

// Without renew data the key is still inserted, holding an invalid QVariant, so a page finds both
// keys in either case. The overload below does the same for a map.
RouteArgs jumpArgs(const ModuleInfo& module, const std::optional<PlayPostData>& renewData) {
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  args.insert(QStringLiteral("renew_data"),
              renewData ? QVariant::fromValue(*renewData) : QVariant());
  return args;
}

RouteArgs jumpArgs(const ModuleInfo& module, const std::optional<QJsonObject>& renewData) {
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  args.insert(QStringLiteral("renew_data"),
              renewData ? QVariant::fromValue(*renewData) : QVariant());
  return args;
}

// Null when the route is already showing, else the push under way.
bool alreadyShowing(const QString& route) {
  Router* r = installedRouter();
  return r == nullptr || r->currentRouteName() == route;
}

// Callers drop the returned task and return while the page is still open, so everything needed
// after the wait is taken by value instead of by reference to their locals.
Task<void> pushAndReturn(QString route, RouteArgs args, std::function<void()> onReturn) {
  QVariant result = co_await router().toNamed(route, args);
  Q_UNUSED(result);
  if (onReturn) onReturn();
}

}  // namespace

std::optional<QString> toolRouteFor(const QString& key) {
  for (const ToolRoute& row : toolRoutes())
    if (row.keys.contains(key)) return QString::fromLatin1(row.route);
  return std::nullopt;
}

// Types are compared whole, not by prefix: "sora" and "sora_image2frame" match no test and get the
// last route.
QString videoRouteFor(const QString& type) {
  if (type == QLatin1String("sora_daihuo")) return QStringLiteral("/aiVideoImageAiDaihuo");
  if (type == QLatin1String("sora_mendian")) return QStringLiteral("/aiVideoImageAiMendian");
  if (type == QLatin1String("sora_image2effect")) return QStringLiteral("/aiVideoImageAiEffect");
  if (type == QLatin1String("sora_text2video")) return QStringLiteral("/aiVideoTextAiVideo");
  return QStringLiteral("/aiVideoImageAiVideo");
}

void openToolPage(const ModuleInfo& module, const std::optional<PlayPostData>& renewData) {
  const QString key = toolKey(module);
  // Walks the table itself instead of calling toolRouteFor(), because it needs the row's log text
  // as well as its route.
  for (const ToolRoute& row : toolRoutes()) {
    if (!row.keys.contains(key)) continue;
    log(QString::fromUtf8(row.logText), json::compactText(module.toJson()));
    const QString route = QString::fromLatin1(row.route);
    // Returns instead of leaving the loop, since the code after the loop tells the user that the
    // module is not supported.
    if (alreadyShowing(route)) return;
    // The tool page's result is not needed.
    pushAndReturn(route, jumpArgs(module, renewData), {});
    return;
  }
  showToast(tr_("global_client_not_support"));
}

void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn,
                   std::optional<QJsonObject> renewData) {
  log("图片/文字生成视频 跳转 ", json::compactText(module.toJson()));
  const QString route = videoRouteFor(module.type);
  log("图片/文字生成视频 跳转 2 page: ", route, ", renew_data: ",
      renewData ? json::compactText(*renewData) : QStringLiteral("null"));
  // onReturn is dropped unrun here: no page was opened, so none will close.
  if (alreadyShowing(route)) return;
  pushAndReturn(route, jumpArgs(module, renewData), std::move(onReturn));
}

void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraCommonPostData& renewData) {
  // Wrapping the map in std::optional matches the general overload exactly, so the call cannot
  // land on one of the record overloads. The four below rely on the same thing.
  openVideoPage(module, std::move(onReturn), std::optional<QJsonObject>(renewData.toJson()));
}

void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraImagePostData& renewData) {
  openVideoPage(module, std::move(onReturn), std::optional<QJsonObject>(renewData.toJson()));
}

void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraFramesPostData& renewData) {
  openVideoPage(module, std::move(onReturn), std::optional<QJsonObject>(renewData.toJson()));
}

void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraEffectPostData& renewData) {
  openVideoPage(module, std::move(onReturn), std::optional<QJsonObject>(renewData.toJson()));
}

void openVideoPage(const ModuleInfo& module, std::function<void()> onReturn, const SoraTextPostData& renewData) {
  openVideoPage(module, std::move(onReturn), std::optional<QJsonObject>(renewData.toJson()));
}

void openWithImage(const ModuleInfo& module, const QString& imageUrl) {
  const QString key = toolKey(module);
  // The tool table has priority over the video keys below. The route found is used just as a test;
  // openToolPage() looks the row up again.
  if (toolRouteFor(key)) {
    PlayPostData post;
    post.image_url = imageUrl;
    openToolPage(module, post);
    return;
  }
  if (key == QLatin1String("sora_image2frame")) {
    SoraFramesPostData post;
    post.image_num = QStringLiteral("1");
    post.image_url = imageUrl;
    // The record overloads have no default for onReturn, so a callback that does nothing is
    // passed.
    openVideoPage(module, [] {}, post);
    return;
  }
  if (key == QLatin1String("sora")) {
    SoraImagePostData post;
    post.image_num = QStringLiteral("1");
    post.image_url = imageUrl;
    openVideoPage(module, [] {}, post);
    return;
  }
  if (key == QLatin1String("sora_image2effect")) {
    SoraEffectPostData post;
    post.image_num = QStringLiteral("1");
    post.image_url = imageUrl;
    openVideoPage(module, [] {}, post);
  }
}

