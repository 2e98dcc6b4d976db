#pragma once
// State of the speech-text extraction page ("/aiVideoExtract") and of its file and link tabs,
// and the two values the extraction progress dialog shows.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/state/shell_state.h"
#include "app/core/obs.h"
#include "app/media/picked_video.h"
#include "app/state/credits_config.h"
#include "app/state/works_records.h"

class QJsonValue;

// One limit of a tab's configuration: minutes for the duration, megabytes (1,048,576 bytes)
// for the size; 0 means no limit.
struct AudioExtractLimit {
  int limit = 0;
  QString text;

  // `limit` cut to an integer (missing or null: 0), `text` as text (missing or null: "").
  // Throws JsonTypeError for a `limit` that is present and not a number.
  static AudioExtractLimit fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const AudioExtractLimit&) const = default;
};

// What both tabs keep of their configuration, their cost and their audio.
struct ExtractTabState {
  std::optional<ModuleInfo> moduleInfo;
  CreditsConfig credits;
  bool creditsKnown = true;
  QString placeholder;
  AudioExtractLimit durationLimit;
  AudioExtractLimit sizeLimit;
  QString audioUrl;   // submit address of the last upload
  QString audioPath;  // the audio cut from the current video
  QString audioMd5;
  Obs<QString> resultText;
};

struct AIVEFileState : ExtractTabState {
  Obs<PickedVideo> pickedVideo;
};

struct AIVELinkState : ExtractTabState {
  PickedVideo video;  // `video` the analysed address, `path` its download
  Obs<QString> linkText;
  Obs<bool> linkFilled{false};
  Obs<bool> videoReady{false};
};

struct AiVideoExtractState {
  QString pageTitle;
  std::optional<ModuleInfo> moduleInfo;
  QList<ModuleInfo> moduleList;
  std::shared_ptr<PageController> pageController = std::make_shared<PageController>(0);
};

// The one progress of an extraction submission, 0 to 1, and its message.
Obs<double>& extractProgress();
Obs<QString>& extractProgressMessage();
void setExtractProgress(double value);
void setExtractProgressText(const QString& text);
// +0.01, at most 1.
void tickExtractProgress();
