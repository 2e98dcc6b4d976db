#pragma once
// The checks every picker and save flow goes through, over the permission-handler and
// file-selector channels.

#include <optional>

#include "app/core/task.h"
#include "app/media/local_file.h"

struct ChannelResult;
class QString;
class QVariant;

enum class ImageSource { gallery, camera };

// Asks the file selector (`method` "openFile" or "getSavePath"). Its dialog took the window's
// place while it was open, so the double of the press that opened it lands nowhere after it.
Task<ChannelResult> askFileSelector(const QString& method, const QVariant& args);

// Always true: the desktop has no storage permission to ask for.
Task<bool> hasStoragePermission();
// Picks one picture. Shows the busy indicator first and leaves it for the caller to dismiss,
// also when the result is nothing (cancelled, refused, failed). A refused photo access
// ("photo_access_denied") shows the toast global_no_permission_read_image.
Task<std::optional<LocalFile>> pickImage(ImageSource source = ImageSource::gallery);
// The change-picture action every creation page hands the sheet: picks from the gallery and
// takes down the busy indicator the pick put up.
Task<std::optional<LocalFile>> pickAnotherImage();
// Picks one video through the file dialog. Shows the busy indicator first and leaves it for
// the caller to dismiss, as pickImage does. The camera source asks the camera permission and
// then opens the same dialog: the desktop records nothing, so `maxDurationSec` bounds nothing
// here and no microphone is asked for.
Task<std::optional<LocalFile>> pickVideoFile(int maxDurationSec = 60, ImageSource source = ImageSource::gallery);
// True when the camera may be used; otherwise shows the dialog that leads to the settings
// and answers false at once.
Task<bool> ensureCameraPermission();
// True when the microphone may be used, also when the request just granted it; otherwise
// shows the dialog that leads to the settings and answers false at once.
Task<bool> checkMicrophonePermission();
// The dialog's settings action: 800 ms later the permission service opens the app's
// settings (nothing on the desktop).
void openAppSettingsLater();
inline constexpr int kOpenSettingsDelayMs = 800;
