#pragma once
// The picked video and picture of an own-media page (custom lip sync, custom dance) and the
// steps both controllers take on them. The fields are the page state's own; the controller
// owning that state hands them out, and the pick settings reach them only while it is alive.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/features/lipsync_dance/own_media_config.h"
#include "app/media/own_picture.h"
#include "app/media/own_video.h"

class Logic;

struct OwnMediaPicks {
  OwnMediaConfigFields config;  // limits and examples
  Obs<PickedVideo>* video = nullptr;
  Obs<PickedImage>* image = nullptr;
  Obs<bool>* submitActive = nullptr;
  Obs<bool>* uploading = nullptr;
  Obs<double>* progress = nullptr;
  // The video was prepared here: its file and cover are ours to delete on removal.
  bool* videoPrepared = nullptr;
};

// A video with its file and a picture with a file or an address; written to submitActive.
bool checkOwnMediaSubmit(const OwnMediaPicks& picks, const QString& logPrefix, const QJsonObject& postData);
// The picture goes, and the crop stored for it (deleteFileByPath keeps to the temporary folder).
void removeOwnMediaPicture(const OwnMediaPicks& picks);
// Refused (false) while the video uploads. Deletes only what the video sequence wrote (output
// and cover): a downloaded example or repeat and the user's own file stay.
bool removeOwnMediaVideo(const OwnMediaPicks& picks);
// The example at `index`; nothing out of range, and for a video nothing (with a toast) while
// one uploads.
std::optional<PickedVideo> ownMediaExampleVideo(const OwnMediaPicks& picks, int index);
std::optional<PickedImage> ownMediaExampleImage(const OwnMediaPicks& picks, int index);

// Pick settings for `member` with the configuration's limits. The picture picked, or the video
// prepared, goes to `take` while `owner` is alive and open.
OwnPictureSettings ownMediaPictureSettings(OwnPictureMember member, const OwnMediaPicks& picks,
                                           std::weak_ptr<Logic> owner, std::function<void(PickedImage)> take);
OwnVideoSettings ownMediaVideoSettings(OwnVideoMember member, const OwnMediaPicks& picks, OwnVideoTrimFn trim,
                                       std::weak_ptr<Logic> owner, std::function<void(PickedVideo)> take);
