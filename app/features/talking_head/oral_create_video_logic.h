#pragma once
// The video tab of the digital-human entry: configuration and cost 200 ms after a (re)load,
// the video history (six entries with covers, a file older than 7 days uploaded again before
// its address is used), a new video trimmed, transcoded to the configured limits with mono
// sound and uploaded by the own-video sequence, the voice, the repeat data of an earlier work,
// and "/tweetLipsVideo/submitVideoTranslation".
//
// Entries without an address (the upload in progress) are told apart by their file, so a
// deletion, the cut to six and the selection never reach another one. A repeat video or
// audio is read only from an http(s) address.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/media/local_file.h"
#include "app/media/permissions.h"
#include "app/state/oral_create_state.h"
#include "app/widgets/own_video.h"

class AppLogic;
class ClockTimer;
struct ApiResult;

class OralCreateVideoLogic : public Logic {
 public:
  OralCreateVideoLogic();
  ~OralCreateVideoLogic() override;

  OralCreateVideoState state;
  // The pick sheet; empty: OralVideoPickSheet in a sheet.
  std::function<Task<std::optional<ImageSource>>()> chooseSource;
  // The trim sheet; empty: showVideoTrimSheet.
  OwnVideoTrimFn trim;

  Task<> reload(std::optional<OralVideoSubmit> renew);
  Task<> fetchConfig();
  Task<> fetchCredits();
  void applyVideoConfig(const ApiResult& answer);
  Task<> loadLocalVideos();
  void saveLocalVideos();

  // The own-video sequence with this tab's row and configuration.
  OwnVideoSettings videoSettings();
  Task<> pickVideo();
  Task<> processPickedVideo(LocalFile file, std::chrono::milliseconds length, VideoTrimRange range);
  Task<> setPickedVideo(PickedVideo video);
  void clearPickedVideo();
  Task<> deleteLocalVideo(PickedVideo entry);
  // The placeholder at `path` goes (when still there); progress 0, uploading off.
  void resetUpload(const QString& path);

  void selectAudio(std::optional<DubbingAudio> audio);
  Task<> applyRenewData();
  bool checkCanSubmit();
  Task<> submit();
  Task<> onSubmitReply(ApiResult answer);
  bool isSubmitting() const { return submitting_; }
  // Ended loads and submissions, for tests.
  int reloadsEnded() const { return reloads_; }
  int submitsEnded() const { return submits_; }

 private:
  void addPlaceholder(const QString& output);
  Task<> fillPlaceholder(PickedVideo video);
  Task<> reuploadPicked(PickedVideo video);
  void readVideoConfig(const QJsonObject& config);
  void writeVideoSize(const PickedVideo& video);

  std::shared_ptr<AppLogic> app_;
  std::unique_ptr<ClockTimer> overlayTimer_;
  QString pendingPath_;  // the placeholder of the running pick
  bool submitting_ = false;
  int reloads_ = 0;
  int submits_ = 0;
};

// An entry's identity: its address when it has one, else its file.
bool sameOralVideo(const PickedVideo& a, const PickedVideo& b);
// The route's "renew_data" read as a submission; nothing when absent or not a map (logged).
std::optional<OralVideoSubmit> readOralVideoRenewData(const std::optional<QJsonObject>& map);
