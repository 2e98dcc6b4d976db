#pragma once
// What the file and link tabs of the extraction page share: the tab's configuration
// ("/tweetAudio2Text/config"), its cost, and the submission: the progress dialog, fresh
// limits, the tab's audio preparation, then "/tweetAudio2Text/submit" while the progress
// creeps every 800 ms. The creep timer belongs to the controller and stops on every way out,
// the page's close included.

#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/lifetime.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/state/extract_state.h"

class AppLogic;
struct ApiResult;
struct PreSignParams;

inline constexpr int kExtractTickMs = 800;
inline constexpr int kExtractCloseDelayMs = 300;
inline constexpr int kExtractSubmitTimeoutMs = 240'000;
inline constexpr int kExtractWarningCode = 11005;
inline constexpr qint64 kExtractMegabyte = 1'048'576;

// Scene "audio2text", type "audio", stamped now.
PreSignParams audio2TextPreSignParams();
// Puts `text` on the clipboard and toasts global_action_success_copy.
void copyExtractResult(const QString& text);

class ExtractTabLogic : public Logic {
 public:
  // `prefix` starts the log lines ("AIVEFile"); `from` is the configuration's tab ("shipin").
  ExtractTabLogic(QString prefix, QString from, std::shared_ptr<AppLogic> app);
  ~ExtractTabLogic() override;

  virtual ExtractTabState& tab() = 0;

  // Keeps the module and loads the configuration without waiting.
  void setModule(const ModuleInfo& module);
  Task<> fetchConfig();
  // Reads a configuration answer into the tab and rebuilds it.
  void applyConfig(const ApiResult& answer);
  // Asks the cost; only the latest answer counts.
  Task<> fetchCredits();
  // The create button: one submission at a time.
  Task<> submit();
  bool isBusy() const { return busy_.isRunning(); }
  bool isTicking() const { return ticking_; }

 protected:
  // Cuts, checks and uploads the audio; false after telling the user.
  virtual Task<bool> prepareAudio() = 0;
  // Cuts the audio of `videoPath` into tab().audioPath unless one is kept; progress runs
  // from `base` over `span` of the video's duration. False when ffmpeg failed.
  Task<bool> cutAudio(QString videoPath, qint64 durationMs, double base, double span);
  // Pre-signs and uploads tab().audioPath; progress from `base` over 0.3.
  Task<bool> uploadAudio(double base);
  // The audio file's size is within the size limit (logged).
  bool audioWithinSizeLimit();
  void onClose() override;

  QString prefix_;
  QString from_;
  std::shared_ptr<AppLogic> app_;
  // A submission or the link tab's analysis: one at a time, either.
  ActionGuard busy_;

 private:
  void stopTicking();
  void endSubmission(ActionGuard::Hold& hold);
  CreditsChecker credits_;
  Lifetime ticker_;
  bool ticking_ = false;
  std::function<void()> closeDialog_;
};
