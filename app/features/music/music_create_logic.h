#pragma once
// Controller of the music create page: which tab shows, the module each tab gets, and an
// example chosen on the examples page, routed into the tab of its type.

#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/state/music_create_state.h"

// The module type each tab gets: "music_inspiration" for the prompt tab, else "music_lyrics".
QString musicTabModuleType(int tab);
// The tab a page opens on: lyrics when the module comes from "lyrics" or is "music_lyrics".
int musicOpeningTab(const std::optional<ModuleInfo>& module);

class AiMusicCreateLogic : public Logic {
 public:
  AiMusicCreateState state;

  // A copy of the page's module (an all-default one when there is none) with the tab's type;
  // the selected tab's without an index.
  ModuleInfo moduleInfoForTab(std::optional<int> tab = std::nullopt) const;

  // The examples page's {renew_data} text: type "inspiration" goes to the prompt tab, any
  // other to the lyrics tab. A tab that was never built is built with it. Text that is not
  // a JSON map of texts is logged and changes nothing.
  void applyExampleResult(const QString& text);
};
