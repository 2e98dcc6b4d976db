#pragma once
// The digital-human entry and its creation tabs: the entry's two modules and the repeat data
// of the route or of an example; a tab's form, configuration, cost, picture history and
// chosen voice.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/media/picked_video.h"
#include "app/state/credits_config.h"
#include "app/state/min_max_limit.h"
#include "app/state/talking_head_records.h"
#include "app/state/works_records.h"

inline constexpr const char* kOralLocalImagesKey = "AI_VIDEO_ORAL_LOCAL_IMAGES";
inline constexpr const char* kOralLastTypeImageKey = "AI_VIDEO_ORAL_LAST_TYPE_IMAGE";
inline constexpr const char* kOralHideGuideImageKey = "AI_VIDEO_ORAL_HIDE_GUID_IMAGE";
inline constexpr const char* kOralLocalVideosKey = "AI_VIDEO_ORAL_LOCAL_VIDEOS";
inline constexpr const char* kOralLastTypeKey = "AI_VIDEO_ORAL_LAST_TYPE";
inline constexpr const char* kOralHideGuideKey = "AI_VIDEO_ORAL_HIDE_GUID";
// A history file older than this is uploaded again before its address is used.
inline constexpr qint64 kOralHistoryMaxAgeMs = 604800LL * 1000;
inline constexpr int kOralHistoryLimit = 6;

struct DigitalHumanState {
  ModuleInfo videoModule;  // tab 0, lips_video
  ModuleInfo imageModule;  // tab 1, lips_image
  int startTab = 0;
  std::optional<QJsonObject> renewData;

  // The two modules with their kinds' labels, tool_id "0" and every other text empty.
  static DigitalHumanState init();
  const ModuleInfo& module(int tab) const { return tab == 1 ? imageModule : videoModule; }
};

// One voice-source card of a creation tab.
struct VoiceSourceOption {
  DubbingType source;
  QString titleKey;
  QString descKey;
  QString labelKey;
  QString route;  // "" for extract: the file flow
};
// system, clone, recording, extract.
const QList<VoiceSourceOption>& voiceSourceOptions();

// What both creation tabs hold alike.
struct OralCreateTabState {
  std::optional<ModuleInfo> module;
  Obs<bool> canSubmit{false};
  CreditsConfig credits;
  bool creditsKnown = false;
  QString placeholder = QStringLiteral(" ");
  Obs<bool> uploading{false};
  Obs<double> progress{0.0};
  DubbingType lastSource{QString()};
  std::optional<DubbingAudio> selectedAudio;
};

struct OralCreateImageState : OralCreateTabState {
  OralImageSubmit submission;
  std::optional<OralImageSubmit> renewData;
  QStringList extensions{QStringLiteral("jpg"), QStringLiteral("png")};
  QStringList cropRatios;
  int minSide = 0;
  // Newest first; entries without an address are told apart by their path.
  QList<PickedImage> history;
  Obs<PickedImage> picked;

  // The placeholder with "#EXT#" as the extensions joined by "/".
  QString placeholderText() const;
};

struct OralCreateVideoState : OralCreateTabState {
  OralVideoSubmit submission;
  std::optional<OralVideoSubmit> renewData;
  QStringList extensions{QStringLiteral("mp4")};
  // Lower-case and dotted: the extensions a prepared file keeps.
  QStringList suffixes{QStringLiteral(".mp4")};
  MinMaxLimit duration{10, 300};  // seconds: shortest accepted, longest kept part
  MinMaxLimit pixel{360, 2048};   // max: the longest side after transcoding
  MinMaxLimit fps{15, 60};
  MinMaxLimit bit{0, 800000};     // max: the bit-rate ceiling
  // Newest first; entries without an address are told apart by their path.
  QList<PickedVideo> history;
  Obs<PickedVideo> picked;

  // The placeholder with "#EXT#" as the extensions joined by "/" and "#MIN#", "#MAX#" as the
  // duration range.
  QString placeholderText() const;
};
