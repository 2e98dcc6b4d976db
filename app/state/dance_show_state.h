#pragma once
// The state records of the dance show's entry page and of its custom tab, in which a picture
// dances after the user's own dance video.

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/media/picked_image.h"
#include "app/media/picked_video.h"
#include "app/state/credits_config.h"
#include "app/state/lipsync_records.h"
#include "app/state/min_max_limit.h"
#include "app/state/shell_state.h"
#include "app/state/works_records.h"

// How a controller reaches the switch of its page: the page binds the switch while it exists,
// so a move asked before or after that reaches nothing.
class SwitchHandle {
 public:
  void bind(std::function<void(int)> switchTo) { switchTo_ = std::move(switchTo); }
  void unbind() { switchTo_ = {}; }
  bool exists() const { return bool(switchTo_); }
  // Selects `index` and runs the switch's change callback with it.
  void switchTo(int index) const {
    if (switchTo_) switchTo_(index);
  }

 private:
  std::function<void(int)> switchTo_;
};

struct AiVideoShowState {
  std::optional<ModuleInfo> moduleInfo;
  std::shared_ptr<SwitchHandle> switchKey = std::make_shared<SwitchHandle>();
  std::shared_ptr<PageController> pageController = std::make_shared<PageController>(0);
  std::optional<CustomDanceSubmit> renewData;
};

struct CustomDanceState {
  std::optional<ModuleInfo> moduleInfo;
  Obs<bool> submitActive{false};
  // Lower-case dotted extensions a prepared video keeps; lengths in seconds, the longest side
  // of the prepared video (pixel.max), frames per second, bits per second.
  QStringList videoExtensions{QStringLiteral(".mp4"), QStringLiteral(".mov")};
  MinMaxLimit videoDuration{5, 600};
  MinMaxLimit pixel{360, 2048};
  MinMaxLimit fps{15, 60};
  MinMaxLimit bit{0, 800000};
  QStringList imageCrop;
  int imageMinSide = 0;
  Obs<bool> videoUploading{false};
  Obs<double> videoProgress{0.0};
  CustomDanceSubmit postData;
  std::optional<CustomDanceSubmit> renewData;
  CreditsConfig credits;
  bool creditsKnown = false;
  // The upload columns show once the configuration answered (or failed).
  bool configLoaded = false;
  QList<PickedVideo> videoExamples;
  Obs<PickedVideo> video;
  Obs<PickedImage> image;
  QList<PickedImage> imageExamples;
  // The video was prepared here: its file and cover are ours to delete on removal.
  bool videoPrepared = false;
};
