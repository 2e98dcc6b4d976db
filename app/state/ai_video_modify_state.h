#pragma once
// State of the storyboard editing page ("/aiVideoModify"): the settings as loaded and as
// edited, the configuration's options with the section flags it turns on, and the shots.

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/state/avtc_state.h"
#include "app/state/credits_config.h"
#include "app/state/storyboard_modify_records.h"
#include "app/state/storyboard_records.h"
#include "app/state/works_records.h"

struct AiVideoModifyState {
  std::optional<ModuleInfo> moduleInfo;
  QString worksId;
  Obs<bool> submitActive{false};
  AiVideoModifyPostData postData;      // being edited
  AiVideoModifyPostData workPostData;  // as loaded, for comparison
  CreditsConfig credits;

  bool showTitle = true;
  TextConfig titleConfig{7, {}, 0, 0};
  Obs<int> titleLength{0};
  AVTCTextInput titleController;

  bool showBgm = true;
  QList<BgmOptionPtr> bgms;
  Obs<BgmOptionPtr> bgm{std::make_shared<BgmOption>()};

  bool showSize = true;
  QList<VideoSizeOptionPtr> sizes;
  Obs<VideoSizeOptionPtr> size{std::make_shared<VideoSizeOption>()};

  TextConfig textConfig{3000, {}, 0, 0};

  bool showStyle = true;
  bool stylesChosenForOwnSize = false;
  QList<FontOptionPtr> fonts;
  QList<FontStylePresetPtr> fontStyles;
  Obs<CaptionStyle> titleStyle;
  Obs<CaptionStyle> subtitleStyle;

  FootageList footages = std::make_shared<QList<FootagePtr>>();
  bool footageChanged = false;
};
