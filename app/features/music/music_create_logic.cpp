/*
 * Works out which music tab and module a page starts from, and feeds an example picked elsewhere
 * into one of the two tabs. The example is parsed into the shared state first. A tab that already
 * has a registered controller is then restarted with it, while an unbuilt one reads it from that
 * state as the switch builds it.
 */
#include "app/features/music/music_create_logic.h"

#include <QtCore/QJsonDocument>
#include <exception>
#include <stdexcept>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/features/music/music_lyrics_logic.h"
#include "app/features/music/music_prompt_logic.h"

QString musicTabModuleType(int tab) {
  return tab == kMusicPromptTab ? QStringLiteral("music_inspiration") : QStringLiteral("music_lyrics");
}

int musicOpeningTab(const std::optional<ModuleInfo>& module) {
  if (!module) return kMusicPromptTab;
  if (module->from == QLatin1String("lyrics") || module->type == QLatin1String("music_lyrics"))
    return kMusicLyricsTab;
  return kMusicPromptTab;
}

ModuleInfo AiMusicCreateLogic::moduleInfoForTab(std::optional<int> tab) const {
  ModuleInfo m = ModuleInfo::fromJson(state.moduleInfo ? state.moduleInfo->toJson() : QJsonObject());
  m.type = musicTabModuleType(tab.value_or(state.selectedTab));
  return m;
}

namespace {

// The tab's controller when the tab has been built.
template <class L>
std::shared_ptr<MusicTabLogic> builtTab() {
  if (!registry().isRegistered<L>()) return nullptr;
  return registry().find<L>();
}

}  // namespace

void AiMusicCreateLogic::applyExampleResult(const QString& text) {
  log("示例返回: ", text);
  try {
    const std::optional<QJsonValue> doc = json::parse(text.toUtf8());
    if (!doc || !doc->isObject()) throw std::runtime_error("the example is not a JSON map");
    // Parsed in full before the state is touched, so a throw here leaves the earlier renewData in
    // place.
    const MusicCreateParams example = MusicCreateParams::fromJson(doc->toObject());
    state.renewData = example;
    const int target = example.type == QLatin1String("inspiration") ? kMusicPromptTab : kMusicLyricsTab;
    // Looked up before switching: the switch may build the tab and register its controller, and a
    // later lookup would then start it a second time.
    std::shared_ptr<MusicTabLogic> logic = target == kMusicPromptTab ? builtTab<AiMusicCreatePromptLogic>()
                                                                     : builtTab<AiMusicCreateLyricsLogic>();
    // A tab built by this switch starts with the example itself.
    if (!logic) state.exampleTab = target;
    if (state.switchTo) state.switchTo(target);
    // The mark lasts only for the switch, which must therefore build the tab before it returns.
    state.exampleTab.reset();
    if (logic) logic->start(state.renewData);
  } catch (const std::exception& e) {
    log("Ai音乐示例返回 创作同款 error ", QString::fromUtf8(e.what()));
  }
}
