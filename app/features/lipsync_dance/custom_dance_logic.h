#pragma once
// The controller of the dance show's custom tab: a picture dances after the user's own dance
// video. 200 ms after the tab opened the repeat record is taken, 200 ms later the cost check,
// the repeat and "/tweetVideoDance/config" run side by side; a picked video is prepared to the
// configuration's limits and uploaded at once, the picture at submission, and
// "/tweetVideoDance/submitVideoDancePro" {type, video_url, video_size, image_url, image_size}
// opens the work's detail over the mine page's video works.
//
// Files: a removed video deletes only what the video sequence wrote (output and cover); a
// video from an example or a repeat, and the user's own picked file, stay. Addresses from the
// back end or a repeat are downloaded only when they are http(s).

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/credits_check.h"
#include "app/media/own_video.h"
#include "app/state/dance_show_state.h"

class AppLogic;
struct ApiResult;
struct OwnMediaConfigFields;
struct OwnMediaPicks;
struct OwnPictureSettings;

inline constexpr int kCustomDanceLoadDelayMs = 200;

class CustomDanceLogic : public Logic {
 public:
  CustomDanceLogic();
  ~CustomDanceLogic() override;

  CustomDanceState state;
  // The trim sheet; empty: the sheet itself.
  OwnVideoTrimFn trim;

  // The first fetch, and again for each example the entry page hands over: each run asks
  // cost and configuration again and applies its record.
  Task<> loadPageData(std::optional<CustomDanceSubmit> renewData);
  Task<> fetchConfig();
  void onConfig(const ApiResult& answer);
  void applyRenewData();

  void setImage(PickedImage picked);
  // An example's or a repeat's video is downloaded under the loading overlay when it has no
  // file yet, and probed when its size is unknown.
  void setVideo(PickedVideo picked);
  bool checkSubmitActive();
  void removePicture();
  void removeVideo();
  // Example taps: a video is refused while one is prepared; a picture is always taken.
  void chooseExampleVideo(int index);
  void chooseExampleImage(int index);

  Task<> pickPicture();
  Task<> pickVideo();
  Task<QString> uploadPicture(PickedImage picked);
  Task<> submit();
  bool isSubmitting() const { return submitting_.isRunning(); }

 private:
  Task<> fetchCredits();
  Task<> downloadVideo(PickedVideo picked);
  OwnPictureSettings pictureSettings();
  OwnVideoSettings videoSettings();
  void acceptPreparedVideo(PickedVideo video);
  OwnMediaPicks picks();
  OwnMediaConfigFields ownMediaConfigFields();

  std::shared_ptr<AppLogic> app_;
  LatestOnly creditsAsked_;
  ActionGuard submitting_;
};

// "w,h" in whole pixels (rounded; 0 for a size that is unknown or no number).
QString customDanceSize(double width, double height);
