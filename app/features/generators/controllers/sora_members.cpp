/*
 * Sets up the family's members and runs the container that shares a route or a chosen example
 * between two tabs. The route's module type picks the tab, and moduleInfoForTab turns a tab back
 * into a module of the matching type. That module's type later decides which tab's controller gets
 * an example's renew data.
 */
#include "app/features/generators/controllers/sora_members.h"

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/shell/app_logic.h"

namespace {

const char kLiveActionType[] = "sora_zhenrenduanju";
const char kAnimeType[] = "sora_dongmanduanju";

}  // namespace

AiVideoDuanjuAnimeLogic::AiVideoDuanjuAnimeLogic(std::shared_ptr<AppLogic> app)
    : SoraGeneratorLogic({QStringLiteral("AiVideoDuanjuAnime")}, std::move(app)) {}

AiVideoDuanjuLiveLogic::AiVideoDuanjuLiveLogic(std::shared_ptr<AppLogic> app)
    : SoraGeneratorLogic({QStringLiteral("AiVideoDuanjuLive")}, std::move(app)) {}

// An emoji outside the basic plane, such as U+1F600, adds 1 to this counter but 2 to the form
// check.
AiVideoImageAiDaihuoLogic::AiVideoImageAiDaihuoLogic(std::shared_ptr<AppLogic> app)
    : SoraGeneratorLogic({QStringLiteral("AiVideoImageAiDaihuo"), PromptCount::codePoints}, std::move(app)) {}

AiVideoImageAiMendianLogic::AiVideoImageAiMendianLogic(std::shared_ptr<AppLogic> app)
    : SoraGeneratorLogic({QStringLiteral("AiVideoImageAiMendian")}, std::move(app)) {}

AiVideoDuanjuLogic::AiVideoDuanjuLogic(std::shared_ptr<AppLogic> app)
    : appLogic_(app ? std::move(app) : AppLogic::ensureRegistered()) {}

void AiVideoDuanjuLogic::takeRouteArgs(const RouteArgs& args) {
  try {
    // The module is stored first, so renew data that fails to read still leaves it to choose the
    // tab below.
    state.moduleInfo = ::routeArg<ModuleInfo>(args, QStringLiteral("module_info"));
    state.renewData = ::routeArg<QJsonObject>(args, QStringLiteral("renew_data"));
  } catch (const std::exception& e) {
    log("Ai短剧 route error ", QString::fromUtf8(e.what()));
  }
  const bool anime = state.moduleInfo && state.moduleInfo->type == QLatin1String(kAnimeType);
  state.tabIndex.set(anime ? 1 : 0);
}

ModuleInfo AiVideoDuanjuLogic::moduleInfoForTab(std::optional<int> tab) const {
  const int t = tab.value_or(state.tabIndex.get());
  // The type is written into a separate record, so the route's module keeps its own type whichever
  // tab asks.
  ModuleInfo m = state.moduleInfo ? state.moduleInfo->copy() : ModuleInfo::fromJson({});
  m.type = QString::fromLatin1(t == 0 ? kLiveActionType : kAnimeType);
  return m;
}

Task<> AiVideoDuanjuLogic::onExamplesReturned(QVariant result, ModuleInfo shown) {
  auto self = guard();
  log("Ai短剧 示例返回: ", result);
  std::optional<SoraCommonPostData> renew = readReturnedExample(result, QStringLiteral("Ai短剧 创作同款 error "));
  if (!renew) co_return;
  // The type captured when the list opened decides, not the present tabIndex; any type but live
  // action goes to anime. If that tab's controller is not registered, the tab still switches and
  // the renew data goes nowhere.
  if (shown.type == QLatin1String(kLiveActionType)) {
    state.tabIndex.set(0);
    if (auto live = registry().tryFind<AiVideoDuanjuLiveLogic>()) co_await live->setRenewData(*renew);
  } else {
    state.tabIndex.set(1);
    if (auto anime = registry().tryFind<AiVideoDuanjuAnimeLogic>()) co_await anime->setRenewData(*renew);
  }
}
