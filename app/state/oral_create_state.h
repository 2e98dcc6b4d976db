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
#include "app/state/credits_config.h"
#include "app/state/talking_head_records.h"
#include "app/state/works_records.h"

inline constexpr const char* kOralLocalImagesKey = "AI_VIDEO_ORAL_LOCAL_IMAGES";
inline constexpr const char* kOralLastTypeImageKey = "AI_VIDEO_ORAL_LAST_TYPE_IMAGE";
inline constexpr const char* kOralHideGuideImageKey = "AI_VIDEO_ORAL_HIDE_GUID_IMAGE";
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

struct OralCreateImageState {
  std::optional<ModuleInfo> module;
  OralImageSubmit submission;
  Obs<bool> canSubmit{false};
  std::optional<OralImageSubmit> renewData;
  CreditsConfig credits;
  bool creditsKnown = false;
  QString placeholder = QStringLiteral(" ");
  QStringList extensions{QStringLiteral("jpg"), QStringLiteral("png")};
  QStringList cropRatios;
  int minSide = 0;
  Obs<bool> uploading{false};
  Obs<double> progress{0.0};
  // Newest first; entries without an address are told apart by their path.
  QList<PickedImage> history;
  Obs<PickedImage> picked;
  DubbingType lastSource{QString()};
  std::optional<DubbingAudio> selectedAudio;

  // The placeholder with "#EXT#" as the extensions joined by "/".
  QString placeholderText() const;
};
