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

#include "app/core/task.h"
#include "app/features/talking_head/oral_create_tab_logic.h"
#include "app/features/talking_head/oral_state_holder.h"
#include "app/media/local_file.h"
#include "app/media/own_video.h"
#include "app/media/permissions.h"
#include "app/state/oral_create_state.h"

struct ApiResult;

class OralCreateVideoLogic : private OralStateHolder<OralCreateVideoState>, public OralCreateTabLogic {
 public:
  OralCreateVideoLogic();
  ~OralCreateVideoLogic() override;

  using OralStateHolder<OralCreateVideoState>::state;
  // The pick sheet; empty: OralVideoPickSheet in a sheet.
  std::function<Task<std::optional<ImageSource>>()> chooseSource;
  // The trim sheet; empty: showVideoTrimSheet.
  OwnVideoTrimFn trim;

  Task<> reload(std::optional<OralVideoSubmit> renew);
  Task<> fetchConfig() override;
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

  Task<> applyRenewData() override;
  bool checkCanSubmit() override;

 protected:
  Task<> loadHistory() override { return loadLocalVideos(); }
  void setSubmissionAudio(const QString& id, const QString& url) override;
  QString submissionAudioId() const override { return state.submission.audio_id; }
  Task<bool> reuploadRepeat() override;
  QJsonObject submissionBody(const QString& type) override;
  QString submissionSize() const override { return state.submission.video_size; }

 private:
  void addPlaceholder(const QString& output);
  Task<> fillPlaceholder(PickedVideo video);
  Task<> reuploadPicked(PickedVideo video);
  void readVideoConfig(const QJsonObject& config);
  void writeVideoSize(const PickedVideo& video);

  QString pendingPath_;  // the placeholder of the running pick
};

// An entry's identity: its address when it has one, else its file.
bool sameOralVideo(const PickedVideo& a, const PickedVideo& b);
// The route's "renew_data" read as a submission; nothing when absent or not a map (logged).
std::optional<OralVideoSubmit> readOralVideoRenewData(const std::optional<QJsonObject>& map);
