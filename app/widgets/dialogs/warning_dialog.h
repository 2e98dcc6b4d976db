#pragma once
// The dialog for problems the user must acknowledge (a back-end warning, a refused picture, a
// failed upload): an illustration, the message and one button, on the window's overlay layer.
// It leaves other overlays open, and every open warning dialog shows the newest message.

#include <QtCore/QString>
#include <functional>

#include "app/core/obs.h"

// The message every warning dialog shows; starts as the translation of
// aivideo_videoshow_video_cut and keeps the last message after the dialogs close.
Obs<QString>& warningMessage();

// Sets warningMessage, opens a dialog and returns its close function.
std::function<void()> showWarningDialog(const QString& message);
