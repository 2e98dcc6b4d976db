/*
 * Holds one table of dialog functions for the whole process and forwards each call to the function
 * registered there. An empty entry is no error: the call is logged and returns.
 */
#include "app/media/media_hooks.h"

#include "app/core/log.h"

MediaHooks& mediaHooks() {
  static MediaHooks hooks;
  return hooks;
}

void resetMediaHooks() { mediaHooks() = MediaHooks{}; }

namespace mediahooks {

// Without a registered dialog neither onConfirm nor onCancel runs, so the request gets no answer.
void showConfirmDialog(const ConfirmDialogRequest& request) {
  if (auto& f = mediaHooks().showConfirmDialog)
    f(request);
  else
    log("showConfirmDialog not registered ", request.title);
}

void showWarningDialog(const QString& message) {
  if (auto& f = mediaHooks().showWarningDialog)
    f(message);
  else
    log("showWarningDialog not registered ", message);
}

Task<> showImageCropSheet(LocalFile picture, CropDoneAction onCropDone, PickAgainAction onPickAgain,
                          QStringList ratios, int sizeLimit) {
  // Copied out of the table, because the sheet's coroutine may use the function object until it
  // ends, and the table can be reset or refilled while the sheet is open.
  MediaHooks::CropSheetFn f = mediaHooks().showImageCropSheet;
  if (!f) {
    log("showImageCropSheet not registered ", picture.path());
    co_return;
  }
  co_await f(std::move(picture), std::move(onCropDone), std::move(onPickAgain), std::move(ratios), sizeLimit);
}

Task<std::optional<VideoTrimRange>> showVideoTrimSheet(LocalFile video, TrimDuration maxLength,
                                                       TrimDuration minLength, TrimDuration initialLength) {
  MediaHooks::TrimSheetFn f = mediaHooks().showVideoTrimSheet;
  if (!f) {
    log("showVideoTrimSheet not registered ", video.path());
    co_return std::nullopt;
  }
  std::optional<VideoTrimRange> range = co_await f(std::move(video), maxLength, minLength, initialLength);
  co_return range;
}

}  // namespace mediahooks
