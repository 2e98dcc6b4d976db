#pragma once
// The dialogs the media flows open belong to the shell and the widgets: they register
// their functions here at start. Until then a call logs and returns; tests register fakes.
// Toasts and the busy indicator go through the back-end client's hooks (backend_hooks.h).

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/media/local_file.h"
#include "app/media/video_trim_controller.h"

// The arguments of the app's confirm dialog that the media flows use.
struct ConfirmDialogRequest {
  QString message;
  QString title;
  QString type;  // "confirm" adds the cancel button
  QString cancelText;
  std::function<void()> onCancel;
  QString confirmText;
  std::function<void()> onConfirm;
  bool buttonsRightToLeft = false;
  bool closeOthers = true;
};

// The crop sheet's answer to a confirmed crop: true when the sheet may close, false to keep it
// open, nothing counts as true.
using CropDoneAction =
    std::function<Task<std::optional<bool>>(QString ratio, std::optional<QByteArray> jpeg)>;
// Resolves to a new picture, or nothing when the user picked none.
using PickAgainAction = std::function<Task<std::optional<LocalFile>>()>;

struct MediaHooks {
  using CropSheetFn = std::function<Task<>(LocalFile picture, CropDoneAction onCropDone,
                                           PickAgainAction onPickAgain, QStringList ratios, int sizeLimit)>;
  using TrimSheetFn = std::function<Task<std::optional<VideoTrimRange>>(
      LocalFile video, TrimDuration maxLength, TrimDuration minLength, TrimDuration initialLength)>;

  std::function<void(const ConfirmDialogRequest&)> showConfirmDialog;
  std::function<void(const QString& message)> showWarningDialog;
  // The picture crop sheet; completes when it closes.
  CropSheetFn showImageCropSheet;
  // The video trim sheet: the chosen part, or nothing when it was closed.
  TrimSheetFn showVideoTrimSheet;
};

MediaHooks& mediaHooks();
void resetMediaHooks();

namespace mediahooks {
void showConfirmDialog(const ConfirmDialogRequest& request);
void showWarningDialog(const QString& message);
Task<> showImageCropSheet(LocalFile picture, CropDoneAction onCropDone, PickAgainAction onPickAgain,
                          QStringList ratios, int sizeLimit);
Task<std::optional<VideoTrimRange>> showVideoTrimSheet(LocalFile video, TrimDuration maxLength,
                                                       TrimDuration minLength, TrimDuration initialLength);
}  // namespace mediahooks
