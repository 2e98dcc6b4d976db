#pragma once
// The controller of lip sync from the user's own media ("/aiVideoLipSyncCustom"): the cost
// check and the configuration (demo, examples, limits) 200 ms after the page opened, the repeat
// data applied meanwhile, a video prepared and uploaded as soon as it is picked, a picture
// uploaded at submission, and "/tweetLipsSync/submit" {video_url, image_url, from}, after which
// the work's detail opens over the mine page's video works.
//
// Files: a removed video deletes only what the video sequence wrote (output and cover); a
// video from an example or repeat data, and the user's own picked file, stay. Addresses from
// the back end or repeat data are downloaded only when they are http(s).

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/media/own_video.h"
#include "app/state/lipsync_screens_state.h"

class AppLogic;
struct ApiResult;
struct CreditsCheck;
struct OwnMediaConfigFields;
struct OwnMediaPicks;
struct OwnPictureSettings;

inline constexpr int kCustomLipSyncLoadDelayMs = 200;

class CustomLipSyncLogic : public Logic {
 public:
  CustomLipSyncLogic();
  ~CustomLipSyncLogic() override;

  CustomLipSyncState state;
  // The trim sheet; empty: the sheet itself.
  OwnVideoTrimFn trim;

  // Without a module the page goes back at once.
  void onInit() override;
  // Once, from the page: the cost check and the configuration side by side, then a rebuild;
  // the repeat data is applied without waiting for them.
  Task<> loadPageData();
  void onConfig(const ApiResult& answer);
  void onCredits(const CreditsCheck& check);
  void applyRenewData();

  void setImage(PickedImage picture);
  // An example's or the repeat data's video: downloaded under the loading overlay when it has
  // no file yet.
  void setVideo(PickedVideo video);
  bool checkSubmitActive();
  void removePicture();
  void removeVideo();
  // Example taps: a video is refused while one is prepared; a picture is always taken.
  void chooseExampleVideo(int index);
  void chooseExampleImage(int index);

  Task<> pickPicture();
  Task<> pickVideo();
  Task<QString> uploadPicture(PickedImage picture);
  Task<> submit();
  bool isSubmitting() const { return submitting_.isRunning(); }

 private:
  Task<> fetchConfig();
  Task<> fetchCredits();
  Task<> downloadVideo(QString address);
  OwnPictureSettings pictureSettings();
  OwnVideoSettings videoSettings();
  void readConfig(const QJsonObject& config);
  OwnMediaPicks picks();
  OwnMediaConfigFields ownMediaConfigFields();
  void acceptPreparedVideo(PickedVideo video);

  std::shared_ptr<AppLogic> app_;
  ActionGuard submitting_;
  bool loaded_ = false;
};

// The repeat data of a route's "renew_data" (a map of texts); nothing when it is absent, not
// a map or holds a key of the wrong type (logged).
std::optional<CustomLipSyncSubmit> readCustomLipSyncRenewData(const QVariant& value);
