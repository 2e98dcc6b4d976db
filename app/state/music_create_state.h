#pragma once
// State of the music create page ("/aiMusicCreate") and of its prompt and lyrics tabs.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/category_tabs.h"
#include "app/core/obs.h"
#include "app/state/credits_config.h"
#include "app/state/music_records.h"
#include "app/state/shell_state.h"
#include "app/state/works_records.h"

// Tab indexes of the create page.
inline constexpr int kMusicPromptTab = 0;
inline constexpr int kMusicLyricsTab = 1;

struct AiMusicCreateState {
  std::optional<ModuleInfo> moduleInfo;
  std::shared_ptr<PageController> pageController = std::make_shared<PageController>(0);
  // Moves the top bar's switch from code, running its change callback; empty while the switch
  // is not on screen.
  std::function<void(int index)> switchTo;
  std::optional<MusicCreateParams> renewData;
  int selectedTab = kMusicPromptTab;
  // A tab that was not built yet when an example came for it: it is built with renewData.
  std::optional<int> exampleTab;
};

// What both tabs keep: the title field, the cost, the random examples and the submit flag.
struct MusicTabState {
  std::optional<ModuleInfo> moduleInfo;
  MusicCreateParams params;  // submitted as it stands
  Obs<bool> submitEnabled{false};
  std::optional<MusicCreateParams> renewData;
  CreditsConfig credits;
  bool creditsKnown = true;  // false while the last cost check failed
  QString titlePlaceholder;
  int titleMaxLength = 10;
  Obs<int> titleCount{0};
  // The title field's text as the controller last put it; the page copies it into the field.
  Obs<QString> titleText;
  QList<MusicWorksInfo> randomExamples;  // fetched once per controller
  std::optional<MusicCreateParams> appliedExample;
};

struct AiMusicCreateLyricsState : MusicTabState {
  QString lyricsPlaceholder;
  int lyricsMaxLength = 1000;
  Obs<int> lyricsCount{0};
  Obs<QString> lyricsText;
  bool genderReady = true;
  QList<SingerGenderOption> genderOptions;
  Obs<SingerGenderOption> selectedGender;
  bool canAddMoreStyles = true;
  QList<CategoryItem> styleCategories;  // in answer order
  std::shared_ptr<TabController> categoryTabController;  // made when the categories arrive
  CategoryItem selectedCategory;
  QHash<QString, QList<MusicStyleEntry>> stylesByCategory;
  QList<MusicStyleEntry> chosenStyles;  // in the order chosen
};

struct AiMusicCreatePromptState : MusicTabState {
  QString promptPlaceholder;
  int promptMaxLength = 200;
  Obs<int> promptCount{0};
  Obs<QString> promptText;
  QList<MusicPromptExample> promptExamples;
  bool typesReady = true;
  QList<MusicType> musicTypes;
  Obs<MusicType> selectedMusicType;
};
