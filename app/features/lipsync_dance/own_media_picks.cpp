/*
 * Holds the picking rules for a user's own picture and video: when they can be submitted, how they
 * are removed, and which settings the pickers get. The functions keep no state and work through
 * the pointers in OwnMediaPicks, so changes show up directly in the owner's values. The settings
 * carry callbacks that outlast the call; these hold the owner weakly and check it before they
 * touch its values.
 */
#include "app/features/lipsync_dance/own_media_picks.h"

#include "app/core/log.h"
#include "app/core/logic.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/media/media_cache.h"

bool checkOwnMediaSubmit(const OwnMediaPicks& picks, const QString& logPrefix, const QJsonObject& postData) {
  log(logPrefix, "_checkSubmitAcitve postData: ", postData);
  log(logPrefix, "_checkSubmitAcitve video: ", picks.video->get().toJson());
  log(logPrefix, "_checkSubmitAcitve image: ", picks.image->get().toJson());
  // The video must be a local file, while a picture may instead be given by its `image` alone, as
  // an example without a local path is.
  const PickedImage& picture = picks.image->get();
  const bool active =
      !picks.video->get().path.isEmpty() && (!picture.path.isEmpty() || !picture.image.isEmpty());
  picks.submitActive->set(active);
  return active;
}

void removeOwnMediaPicture(const OwnMediaPicks& picks) {
  // The path is read before the value is cleared, since it is the only handle on the file to
  // delete.
  const QString path = picks.image->get().path;
  if (!path.isEmpty()) deleteFileByPath(path);
  picks.image->set(PickedImage());
}

bool removeOwnMediaVideo(const OwnMediaPicks& picks) {
  // Refused during an upload, which may still be reading the file; the caller learns this from the
  // false.
  if (picks.uploading->get()) return false;
  const PickedVideo video = picks.video->get();
  // Files are deleted only for a prepared video without a `cover`. In other cases just the
  // selection is cleared and the files stay on disk.
  if (*picks.videoPrepared && video.cover.isEmpty()) {
    if (!video.path.isEmpty()) deleteFileByPath(video.path);
    if (!video.path_cover.isEmpty()) deleteFileByPath(video.path_cover);
  }
  *picks.videoPrepared = false;
  picks.video->set(PickedVideo());
  return true;
}

std::optional<PickedVideo> ownMediaExampleVideo(const OwnMediaPicks& picks, int index) {
  const QList<PickedVideo>& examples = *picks.config.videoExamples;
  if (index < 0 || index >= examples.size()) return std::nullopt;
  // An example would replace the video being uploaded, so the choice is refused with a toast; the
  // picture counterpart below has no such check.
  if (picks.uploading->get()) {
    showToast(tr_("aivideo_oral_create_video_change_limit"));
    return std::nullopt;
  }
  return examples.at(index);
}

std::optional<PickedImage> ownMediaExampleImage(const OwnMediaPicks& picks, int index) {
  const QList<PickedImage>& examples = *picks.config.imageExamples;
  if (index < 0 || index >= examples.size()) return std::nullopt;
  return examples.at(index);
}

OwnPictureSettings ownMediaPictureSettings(OwnPictureMember member, const OwnMediaPicks& picks,
                                           std::weak_ptr<Logic> owner, std::function<void(PickedImage)> take) {
  OwnPictureSettings s = ownPictureSettings(member);
  // Limits are copied at this moment, so settings must be built after the configuration is read to
  // carry its values.
  s.minSide = *picks.config.minSide;
  s.cropRatios = *picks.config.cropRatios;
  s.handOn = [owner, take = std::move(take)](PickedImage picture) -> Task<> {
    // A picture that arrives after the owner has closed is dropped.
    if (auto me = owner.lock(); me && !me->isClosed()) take(std::move(picture));
    co_return;
  };
  s.picked = [owner, image = picks.image]() {
    return owner.lock() ? image->get() : PickedImage();
  };
  return s;
}

OwnVideoSettings ownMediaVideoSettings(OwnVideoMember member, const OwnMediaPicks& picks, OwnVideoTrimFn trim,
                                       std::weak_ptr<Logic> owner, std::function<void(PickedVideo)> take) {
  OwnVideoSettings s = ownVideoSettings(member);
  s.duration = *picks.config.duration;
  s.pixel = *picks.config.pixel;
  s.fps = *picks.config.fps;
  s.bit = *picks.config.bit;
  s.suffixes = *picks.config.videoExtensions;
  s.trim = std::move(trim);
  s.setProgress = [owner, picks](double progress, bool uploading) {
    // Progress can arrive after the owner is gone, so this check must stay ahead of the writes.
    if (!owner.lock()) return;
    picks.progress->set(progress);
    picks.uploading->set(uploading);
  };
  s.handOn = [owner, take = std::move(take)](PickedVideo video) -> Task<> {
    if (auto me = owner.lock(); me && !me->isClosed()) take(std::move(video));
    co_return;
  };
  s.picked = [owner, video = picks.video]() {
    // Without an owner the answer is an empty video, the same as nothing picked.
    return owner.lock() ? video->get() : PickedVideo();
  };
  return s;
}
