#pragma once
// The controller of lip sync from a template ("/aiVideoLipSyncCreate"): the cost check and
// the configuration (its crop ratios) 200 ms after the page opened, then one submission per
// accepted picture: upload, "/tweetLipsSync/submit" {video_url "", image_url, template_id,
// from}, and on success the new work's detail over the mine page's video works.
//
// Registered under lipSyncCreateTag, so two templates never share a controller. A cost check
// that fails leaves the balance shown; an answer arriving after the page closed is dropped.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/lipsync_screens_state.h"

class AppLogic;
struct ApiResult;
struct CreditsCheck;

inline constexpr int kLipSyncCreateLoadDelayMs = 200;
inline constexpr qint64 kLipSyncWarningCode = 11005;

// {from: the module's from, "" without one}: the configuration's body on both lip-sync pages.
QJsonObject lipSyncFromBody(const std::optional<ModuleInfo>& module);
// "#super-video-lip-sync:" + the template id ("#super-video-lip-sync:" without a template).
QString lipSyncCreateTag(const std::optional<LipSyncTemplate>& demo);

class LipSyncCreateLogic : public Logic {
 public:
  LipSyncCreateLogic();
  ~LipSyncCreateLogic() override;

  LipSyncCreateState state;

  void onInit() override;
  // Once, from the page: the cost check and the configuration side by side, then a rebuild.
  Task<> loadPageData();
  void onConfig(const ApiResult& answer);
  void onCredits(const CreditsCheck& check);
  bool isSubmitting() const { return submitting_.isRunning(); }
  Task<> submit();
  // The submit address of the picked picture's upload, or "" after the warning saying why.
  Task<QString> uploadPicture(PickedImage picture);

 private:
  Task<> fetchConfig();
  Task<> fetchCredits();
  void fillPostData();

  std::shared_ptr<AppLogic> app_;
  ActionGuard submitting_;
  bool loaded_ = false;
};
