#pragma once
// State of the text-to-video creation page: module, post data, the option lists of the
// configuration and the chosen items (the lists' own objects), the caption styles and the
// section flags the configuration turns on.

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/state/credits_config.h"
#include "app/state/storyboard_records.h"
#include "app/state/works_records.h"

// A text input the page binds to: its text and where the cursor stands.
struct AVTCTextInput {
  QString text;
  qsizetype cursor = 0;
};

struct AVTCState {
  std::optional<ModuleInfo> moduleInfo;
  QList<ModuleInfo> moduleList;
  Obs<bool> bannerHidden{false};
  QString newPrompt;
  AVTCPostDataPtr postData = std::make_shared<AVTCPostData>();
  AVTCPostDataPtr renewData;
  std::shared_ptr<VideoWorksInfo> localWork = std::make_shared<VideoWorksInfo>();
  bool bannerOn = false;
  std::optional<XingtuGuide> guide;
  CreditsConfig creditsConfig;

  bool showTitle = true;
  TextConfig titleConfig{7, {}, 0, 0};
  Obs<int> titleLength{0};
  AVTCTextInput titleController;

  bool showText = true;
  TextConfig textConfig{3000, {}, 0, 0};
  Obs<int> textLength{0};
  AVTCTextInput textController;

  bool showSpeaker = true;
  QList<CommentatorOptionPtr> speakers;
  Obs<CommentatorOptionPtr> speaker{std::make_shared<CommentatorOption>()};

  bool showBgm = true;
  QList<BgmOptionPtr> bgms;
  Obs<BgmOptionPtr> bgm{std::make_shared<BgmOption>()};

  bool showFont = true;
  QList<FontOptionPtr> fonts;
  QList<FontStylePresetPtr> fontStyles;
  Obs<CaptionStyle> titleStyle;
  Obs<CaptionStyle> subtitleStyle;

  bool showBackground = true;
  QList<BackgroundOptionPtr> backgrounds;
  Obs<SubtitleBackground> background;

  bool showMaterial = true;
  QList<VideomixMaterialPtr> materials;
  Obs<VideomixMaterialPtr> material{std::make_shared<VideomixMaterial>()};

  bool showSize = true;
  QList<VideoSizeOptionPtr> sizes;
  Obs<VideoSizeOptionPtr> size{std::make_shared<VideoSizeOption>()};

  bool showStyle = true;
  QList<VideoStyleOptionPtr> styles;
  Obs<VideoStyleOptionPtr> style{std::make_shared<VideoStyleOption>()};

  // The examples of the last popup answer; the page shows them in the example dialog.
  Obs<QList<ExampleWork>> examples;
};
