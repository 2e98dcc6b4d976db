/*
 * Turns a creation module's record into a pushed page or a tab switch. openModule() derives the
 * dispatch key and hands the whole record to one jump. The page jumps pack it with their renew
 * data into route arguments and go through pushRoute(), whose coroutine runs the return callback
 * once the page has closed. Chat and writing tools push nothing: jumpToTab() sends them to
 * whichever frame controller is registered. Static initialisation also installs openModule() as
 * the opener of the quick strip.
 */
#include "app/features/inspiration/module_open.h"

#include "app/state/sora_post_data.h"
#include "app/state/storyboard_records.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QVariant>

#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/features/works/module_jumps.h"
#include "app/shell/dex_logic.h"
#include "app/shell/nav_logic.h"
#include "app/state/events.h"
#include "app/state/shell_state.h"
#include "app/state/works_records.h"
#include "app/widgets/controls/quick_access.h"

namespace {

QString moduleText(const ModuleInfo& m) { return json::compactText(m.toJson()); }

QVariant renewArg(const RenewData& renew) {
  return renew ? QVariant::fromValue(*renew) : QVariant();
}

// "renew_data" is inserted even when there is none, then holding an invalid QVariant. A receiving
// page therefore has to test the value, not the presence of the key, as
// AiVideoShowLogic::readOpening() does.
RouteArgs moduleArgs(const ModuleInfo& m, const RenewData& renew) {
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(m));
  args.insert(QStringLiteral("renew_data"), renewArg(renew));
  return args;
}

// The parameters are taken by value because the coroutine outlives its caller: references could
// dangle once it suspends. An empty callback is skipped, since calling an empty std::function
// throws.
Task<void> awaitClose(QString route, RouteArgs args, ReturnCallback onReturn) {
  QVariant result = co_await router().toNamed(route, args);
  Q_UNUSED(result);  // the page's result is not used
  if (onReturn) onReturn();
}

// Pushes `route` unless it is on top already (then nothing, and `onReturn` never runs).
void pushRoute(const QString& route, RouteArgs args, ReturnCallback onReturn) {
  Router* r = installedRouter();
  // Only the route name is compared, not the arguments. With "/paintCreate" on top, a jump there
  // for another module is dropped as well.
  if (r == nullptr || r->currentRouteName() == route) return;
  // The task is not awaited, so a jump returns without waiting for its page to close; `onReturn`
  // is how the caller learns of that.
  awaitClose(route, std::move(args), std::move(onReturn));
}

// The narrow layout's tab switch, for when only "/nav" is registered.
void navJumpPage(TabType tab, const QVariantMap& data) {
  log("NavLogic jumpPage ", tabTypeName(tab), " 1");
  for (const NavItem& item : defaultNavItems()) {
    // The event carries the index of the first navigation item with this tab type. A tab without
    // an item fires nothing.
    if (item.tabType != tab) continue;
    log("NavLogic jumpPage ", item.index, ", ", tabTypeName(item.tabType), ", data: ",
        QStringList(data.keys()).join(QLatin1Char(',')));
    appEventBus().fire(TabChangeEvent{item.index, item.tabType, data});
    return;
  }
}

void jumpToTab(TabType tab, const ModuleInfo& module) {
  const QVariantMap data{{QStringLiteral("module_info"), QVariant::fromValue(module)}};
  // DexLogic wins when both controllers are registered. NavLogic is only tested for presence, as
  // its switch travels over the event bus. With neither registered the jump does nothing.
  if (registry().isRegistered<DexLogic>()) {
    registry().find<DexLogic>()->jumpPage(tab, data);
  } else if (registry().isRegistered<NavLogic>()) {
    navJumpPage(tab, data);
  }
}

// The list holds pointers to avoid copying the kinds; the comparison itself is by value.
bool inKinds(const ModuleKind& key, std::initializer_list<const ModuleKind*> kinds) {
  for (const ModuleKind* k : kinds)
    if (*k == key) return true;
  return false;
}

// The quick strip lives with the shared widgets; its taps come back to this dispatch.
const bool kQuickOpenerInstalled = [] {
  // The quick strip skips the guide check, so talking-head modules open straight on their create
  // page.
  setQuickModuleOpener([](const ModuleInfo& m) { openModule(m, false); });
  return true;
}();

}  // namespace

ModuleKind dispatchKey(const ModuleInfo& module) { return dispatchKey(module.type, module.page); }

ModuleKind dispatchKey(const QString& type, const QString& page) {
  // Type "video_dance" with page "video_dance_pro" dispatches as "video_dance_pro"; with an empty
  // page it stays "video_dance".
  return ModuleKind(page.isEmpty() ? type : page);
}

// The parts are joined as they come, and an empty one leaves its label: "a" and "" give
// "#super-text2video-t:a-d:".
QString textVideoHeroTag(const QString& first, const QString& second) {
  return QStringLiteral("#super-text2video-t:") + first + QStringLiteral("-d:") + second;
}

void openModule(const ModuleInfo& module, bool checkGuide) {
  using K = ModuleKind;
  const ModuleKind key = dispatchKey(module);
  // Modules opened through the dispatch have nothing to do on return and carry no renew data;
  // callers needing either use the jumps directly.
  const ReturnCallback none = [] {};
  if (inKinds(key, {&K::lips_video, &K::lips_image})) {
    jumpToOralVideo(module, none, checkGuide);
  } else if (key == K::lips_sync) {
    jumpToLipSync(module, none);
  } else if (inKinds(key, {&K::sora_zhenrenduanju, &K::sora_dongmanduanju})) {
    jumpToShortDrama(module, none);
  } else if (inKinds(key, {&K::sora, &K::sora_text2video, &K::sora_image2effect,
                           &K::sora_image2frame, &K::sora_daihuo, &K::sora_mendian})) {
    openVideoPage(module, none);
  } else if (inKinds(key, {&K::text2video, &K::videomix})) {
    jumpToTextVideoCreate(module, none);
  } else if (inKinds(key, {&K::video_dance_pro, &K::video_dance})) {
    // With two arguments this can only be the RenewData overload, because the text overload has no
    // default for its third.
    jumpToVideoShow(module, none);
  } else if (inKinds(key, {&K::audio2text_lianjie, &K::audio2text_shipin})) {
    jumpToVideoExtract(module, module.title, none);
  } else if (inKinds(key, {&K::image2image, &K::text2image})) {
    jumpToPaintCreate(module, none);
  } else if (inKinds(key, {&K::music_inspiration, &K::music_lyrics})) {
    jumpToMusicCreate(module);
  } else if (inKinds(key, {&K::chat, &K::chat_bot})) {
    jumpToAiChat(module);
  } else if (key == K::chat_tool) {
    jumpToWritingTools(module);
  } else if (key.isImageTool()) {
    openToolPage(module);
  } else {
    showToast(tr_("global_client_not_support"));
  }
}

void jumpToMusicCreate(const ModuleInfo& module, RenewData renewData) {
  log("AI音乐 跳转 ", moduleText(module));
  // Music takes no return callback; awaitClose() skips the empty one passed here.
  pushRoute(QStringLiteral("/aiMusicCreate"), moduleArgs(module, renewData), {});
}

void jumpToPaintCreate(const ModuleInfo& module, ReturnCallback onReturn, RenewData renewData) {
  log("AI绘画 跳转 ", moduleText(module));
  pushRoute(QStringLiteral("/paintCreate"), moduleArgs(module, renewData), std::move(onReturn));
}

void jumpToVideoExtract(const ModuleInfo& module, const QString& pageTitle, ReturnCallback onReturn) {
  log("视频提取 跳转 ", moduleText(module));
  // The page gets both extraction kinds in this fixed order, whichever was opened, each with just
  // a type and a title. "module_info" tells which one was chosen.
  QList<ModuleInfo> list;
  for (const ModuleKind* kind : {&ModuleKind::audio2text_lianjie, &ModuleKind::audio2text_shipin}) {
    ModuleInfo m;
    m.type = kind->key();
    m.title = kind->displayLabel();
    list.append(m);
  }
  RouteArgs args;
  args.insert(QStringLiteral("page_title"), pageTitle);
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  args.insert(QStringLiteral("module_list"), QVariant::fromValue(list));
  pushRoute(QStringLiteral("/aiVideoExtract"), std::move(args), std::move(onReturn));
}

void jumpToVideoShow(const ModuleInfo& module, ReturnCallback onReturn, RenewData renewData) {
  log("视频舞蹈秀 跳转 ", moduleText(module));
  pushRoute(QStringLiteral("/aiVideoShow"), moduleArgs(module, renewData), std::move(onReturn));
}

void jumpToVideoShow(const ModuleInfo& module, ReturnCallback onReturn, const QString& renewText) {
  log("视频舞蹈秀 跳转 ", moduleText(module));
  // moduleArgs() leaves an invalid "renew_data" here, which the next insert replaces with the
  // text. The receiving page therefore has to accept a JSON object from the other overload and a
  // string from this one.
  RouteArgs args = moduleArgs(module, std::nullopt);
  args.insert(QStringLiteral("renew_data"), renewText);
  pushRoute(QStringLiteral("/aiVideoShow"), std::move(args), std::move(onReturn));
}

void jumpToTextVideoCreate(const ModuleInfo& module, ReturnCallback onReturn,
                           std::optional<QString> tag, std::shared_ptr<AVTCPostData> renewData) {
  log("一键成片·文字 跳转 ", moduleText(module));
  RouteArgs args = moduleArgs(module, std::nullopt);
  // The shared pointer itself is stored, so the page and the caller see the same record. Without
  // one the key keeps its invalid value.
  if (renewData) args.insert(QStringLiteral("renew_data"), QVariant::fromValue(renewData));
  // A tag that was given is used even when it is empty; only a missing one falls back to the tag
  // built from the type.
  args.insert(QStringLiteral("tag"), tag ? *tag : textVideoHeroTag(module.type, QString()));
  pushRoute(QStringLiteral("/aiVideoTextCreate"), std::move(args), std::move(onReturn));
}

void jumpToShortDrama(const ModuleInfo& module, ReturnCallback onReturn,
                      const std::optional<SoraCommonPostData>& record) {
  const QString route = QStringLiteral("/aiVideoDuanju");
  // A missing record stays nullopt instead of becoming an empty map, so the page can tell "no
  // record" from a record without values.
  const RenewData renewData = record ? RenewData(record->toJson()) : std::nullopt;
  log("AI短剧 跳转 ", moduleText(module));
  log("AI短剧 跳转 2 page: ", route, ", renew_data: ",
      renewData ? json::compactText(*renewData) : QStringLiteral("null"));
  pushRoute(route, moduleArgs(module, renewData), std::move(onReturn));
}

void jumpToLipSync(const ModuleInfo& module, ReturnCallback onReturn) {
  log("对口型 跳转 ", moduleText(module));
  // Built by hand rather than with moduleArgs(), so this route gets no "renew_data" key at all.
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  pushRoute(QStringLiteral("/aiVideoLipSync"), std::move(args), std::move(onReturn));
}

QString oralVideoRoute(const ModuleInfo& module, bool checkGuide) {
  const QString create = QStringLiteral("/aiVideoOralCreate");
  if (!checkGuide) return create;
  // The guide follows the record's type, not its dispatch key.
  const bool image = module.type == ModuleKind::lips_image.key();
  // Each guide has its own flag, so having passed the image guide does not hide the video guide.
  const bool passed = prefs().getBool(image ? QStringLiteral("AI_VIDEO_ORAL_HIDE_GUID_IMAGE")
                                            : QStringLiteral("AI_VIDEO_ORAL_HIDE_GUID"));
  if (passed) return create;
  log("口播视频 跳转 ", module.type);
  return image ? QStringLiteral("/aiVideoOralGuidImage") : QStringLiteral("/aiVideoOralGuidVideo");
}

void jumpToOralVideo(const ModuleInfo& module, ReturnCallback onReturn, bool checkGuide,
                     RenewData renewData) {
  log("口播视频 跳转 ", moduleText(module));
  const QString route = oralVideoRoute(module, checkGuide);
  log("口播视频 跳转 route ", route);
  // The callback is tied to the route pushed here, so when a guide is chosen it waits for the
  // guide's route, not the create page's.
  pushRoute(route, moduleArgs(module, renewData), std::move(onReturn));
}

void jumpToAiChat(const ModuleInfo& module) {
  log("AI聊天 跳转 ", moduleText(module));
  // Switching a tab pushes no route, so there is no close to wait for and no return callback to
  // take.
  jumpToTab(TabType::chat, module);
}

void jumpToWritingTools(const ModuleInfo& module) {
  log("写作工具 跳转 ", moduleText(module));
  jumpToTab(TabType::tools, module);
}
