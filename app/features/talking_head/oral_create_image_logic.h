#pragma once
// The picture tab of the digital-human entry: configuration and cost 200 ms after a (re)load,
// the picture history (six entries, a file older than 7 days uploaded again before its
// address is used), a new picture uploaded as soon as it is picked, the voice, the repeat
// data of an earlier work, and "/tweetLipsVideo/submitImageTranslation".
//
// Entries without an address (the upload in progress) are told apart by their file, so a
// deletion, the cut to six and the selection never reach another one. A repeat picture or
// audio is read only from an http(s) address.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/features/talking_head/oral_create_tab_logic.h"
#include "app/features/talking_head/oral_state_holder.h"
#include "app/media/permissions.h"
#include "app/state/oral_create_state.h"

struct ApiResult;

class OralCreateImageLogic : private OralStateHolder<OralCreateImageState>, public OralCreateTabLogic {
 public:
  OralCreateImageLogic();
  ~OralCreateImageLogic() override;

  using OralStateHolder<OralCreateImageState>::state;
  // The pick sheet; empty: OralImagePickSheet in a sheet.
  std::function<Task<std::optional<ImageSource>>()> chooseSource;

  Task<> reload(std::optional<OralImageSubmit> renew);
  Task<> fetchConfig() override;
  void onConfig(const ApiResult& answer);
  void loadLocalImages();
  void saveLocalImages();

  Task<> pickPicture();
  // A picture the own-picture sequence accepted (checked and written): placeholder, cut to
  // six, upload.
  Task<> processPickedPicture(PickedImage picture);
  Task<> setPickedImage(PickedImage picture);
  void clearPickedImage();
  Task<> deleteLocalImage(PickedImage entry);
  // The placeholder at `path` goes; progress 0, uploading off.
  void resetUpload(const QString& path);

  Task<> applyRenewData() override;
  bool checkCanSubmit() override;

 protected:
  Task<> loadHistory() override;
  void setSubmissionAudio(const QString& id, const QString& url) override;
  QString submissionAudioId() const override { return state.submission.audio_id; }
  Task<bool> reuploadRepeat() override;
  QJsonObject submissionBody(const QString& type) override;
  QString submissionSize() const override { return state.submission.image_size; }

 private:
  Task<> reuploadPicked(PickedImage picture);
  void readImageConfig(const QJsonObject& config);
};

// An entry's identity: its address when it has one, else its file.
bool sameOralEntry(const PickedImage& a, const PickedImage& b);
// The route's "renew_data" read as a submission; nothing when absent or not a map (logged).
std::optional<OralImageSubmit> readOralImageRenewData(const std::optional<QJsonObject>& map);
