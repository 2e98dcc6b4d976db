/*
 * Asks the platform, over method channels, for device permissions and for files the user picks.
 * The pickers put up the busy indicator, obtain the camera permission when the camera is the
 * source, and then open the file selector. They leave the indicator up whatever the outcome, so
 * the caller must take it down; pickAnotherImage does that itself. Permission checks ask the user
 * only if the current status is not already granted, and a refusal ends in a dialog that leads to
 * the app's settings.
 */
#include "app/media/permissions.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include "app/backend/backend_hooks.h"
#include "app/core/channel.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/press_settle.h"
#include "app/core/translations.h"
#include "app/media/media_hooks.h"

namespace {

const QString kPermissions = QStringLiteral("permission_handler");

// Any other status counts as a refusal, and so does a missing value, whose string is empty.
bool granted(const QVariant& status) { return status.toString() == QLatin1String("granted"); }

// Argument maps are built outside the coroutines: GCC 12 miscompiles an initializer list
// inside a coroutine body.
QVariantMap statusArgs(const QString& permission) { return {{QStringLiteral("permission"), permission}}; }
// The request takes a list even for one permission, and its answer is a map keyed by permission
// name.
QVariantMap requestArgs(const QString& permission) {
  return {{QStringLiteral("permissions"), QStringList{permission}}};
}

// The refusal dialog of a device permission, whose settings button opens the app's settings.
void showPermissionDialog(const char* titleKey, const char* descKey) {
  ConfirmDialogRequest dialog;
  dialog.message = tr_(descKey).replace(QLatin1String("#APPNAME#"), QLatin1String("Tavrin"));
  dialog.title = tr_(titleKey);
  dialog.type = QStringLiteral("confirm");
  // The settings label sits on the cancel button and the cancel label on the confirm button, so
  // onCancel is the action that opens the settings. Swapping the texts alone would make the
  // buttons do the opposite of what they say.
  dialog.cancelText = tr_("global_toast_btn_setting");
  dialog.onCancel = [] { openAppSettingsLater(); };
  dialog.confirmText = tr_("global_toast_btn_cancel");
  dialog.buttonsRightToLeft = true;
  dialog.closeOthers = false;
  mediahooks::showConfirmDialog(dialog);
}
QVariantMap pickArgs(ImageSource source, const QString& type = QStringLiteral("image")) {
  return {{QStringLiteral("type"), type},
          {QStringLiteral("source"),
           source == ImageSource::camera ? QStringLiteral("camera") : QStringLiteral("gallery")}};
}

}  // namespace

// Grants without asking the platform; the pickers still await it and would stop before showing the
// indicator if it answered false.
Task<bool> hasStoragePermission() { co_return true; }

// Checks the status first, so a user who has already agreed sees no prompt. The refusal dialog is
// shown here, so callers need only stop on false.
Task<bool> ensureCameraPermission() {
  const QString camera = QStringLiteral("camera");
  const ChannelResult status = co_await channel(kPermissions).invoke(
      QStringLiteral("checkPermissionStatus"), statusArgs(camera));
  if (status.ok && granted(status.value)) co_return true;
  const ChannelResult asked = co_await channel(kPermissions).invoke(
      QStringLiteral("requestPermissions"), requestArgs(camera));
  // An answer of {"camera": "granted"} passes; a map without the key yields an invalid value and
  // counts as refused.
  if (asked.ok && granted(asked.value.toMap().value(camera))) co_return true;
  showPermissionDialog("global_no_permission_camera_title", "global_no_permission_camera_desc");
  co_return false;
}

// Follows the same check, request and dialog order as the camera, and also logs the status or the
// channel's error code.
Task<bool> checkMicrophonePermission() {
  const QString microphone = QStringLiteral("microphone");
  const ChannelResult status = co_await channel(kPermissions).invoke(
      QStringLiteral("checkPermissionStatus"), statusArgs(microphone));
  log("SRC check microphone ", status.ok ? status.value.toString() : status.error.code);
  if (status.ok && granted(status.value)) co_return true;
  const ChannelResult asked = co_await channel(kPermissions).invoke(
      QStringLiteral("requestPermissions"), requestArgs(microphone));
  if (asked.ok && granted(asked.value.toMap().value(microphone))) co_return true;
  showPermissionDialog("global_no_permission_microphone_title", "global_no_permission_microphone_desc");
  co_return false;
}

void openAppSettingsLater() {
  // Not tied to the page: the settings open even when the page has closed meanwhile.
  appClock().startTimer(kOpenSettingsDelayMs, false, [] {
    // The timer takes a plain callback, so the awaiting part is a coroutine lambda called on the
    // spot. It must stay without captures: the lambda object is gone after this statement, and a
    // capture read after the suspension would dangle.
    [](void) -> Task<> {
      const ChannelResult r = co_await channel(kPermissions).invoke(QStringLiteral("openAppSettings"));
      log("openAppSettings ", r.ok ? r.value.toBool() : false);
    }();
  });
}

Task<ChannelResult> askFileSelector(const QString& method, const QVariant& args) {
  ChannelResult r = co_await channel(QStringLiteral("file_selector")).invoke(method, args);
  // Runs on success and on failure alike, before the caller resumes, so presses from before or
  // during the selector are already stale when the picked file is handled.
  markAllPressesStale();
  co_return r;
}

Task<std::optional<LocalFile>> pickVideoFile(int maxDurationSec, ImageSource source) {
  const bool storage = co_await hasStoragePermission();
  if (!storage) co_return std::nullopt;
  // Put up before any permission prompt. No return below takes it down, so a caller must dismiss
  // it for an empty result too.
  hooks::showBusyIndicator();
  if (source == ImageSource::camera) {
    const bool camera = co_await ensureCameraPermission();
    if (!camera) co_return std::nullopt;
  }
  log("pickVideoFile maxDuration ", maxDurationSec);
  const ChannelResult r =
      co_await askFileSelector(QStringLiteral("openFile"), pickArgs(ImageSource::gallery, QStringLiteral("video")));
  if (!r.ok) {
    // Only a denied photo access is told to the user; other errors go to the log alone.
    if (r.error.code == QLatin1String("photo_access_denied"))
      hooks::showToast(tr_("global_no_permission_read_image"));
    log("pickVideoFile error ", r.error.code, " ", r.error.message);
    co_return std::nullopt;
  }
  const QString path = r.value.toString();
  // A successful call without a path means no file was chosen, and it ends quietly, without toast
  // or log line.
  if (r.value.isNull() || path.isEmpty()) co_return std::nullopt;
  // Marked as picked, which sets the user's own file apart from files the app wrote.
  co_return LocalFile::picked(path);
}

// Gives the same empty result for a refusal, an error and a closed selector, so the caller cannot
// tell them apart.
Task<std::optional<LocalFile>> pickImage(ImageSource source) {
  const bool storage = co_await hasStoragePermission();
  if (!storage) co_return std::nullopt;
  hooks::showBusyIndicator();
  if (source == ImageSource::camera) {
    const bool camera = co_await ensureCameraPermission();
    if (!camera) co_return std::nullopt;
  }
  // Unlike the permission request, the source travels with the call: "camera" or "gallery", with
  // the type left at its default "image".
  const ChannelResult r = co_await askFileSelector(QStringLiteral("openFile"), pickArgs(source));
  if (!r.ok) {
    if (r.error.code == QLatin1String("photo_access_denied"))
      hooks::showToast(tr_("global_no_permission_read_image"));
    log("pickImage error ", r.error.code, " ", r.error.message);
    co_return std::nullopt;
  }
  const QString path = r.value.toString();
  if (r.value.isNull() || path.isEmpty()) co_return std::nullopt;
  co_return LocalFile::picked(path);
}

// For callers that do no further work under the indicator: picks from pickImage's default source
// and takes the indicator down whether or not a file came back.
Task<std::optional<LocalFile>> pickAnotherImage() {
  std::optional<LocalFile> file = co_await pickImage();
  hooks::dismissBusyIndicator();
  co_return file;
}
