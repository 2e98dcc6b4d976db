#pragma once
// Handing a file or a text to the system's share service, anchored at a rectangle of the
// window. The desktop has no share sheet: the plugin copies the text (or the file's path) to
// the clipboard and reveals the file, so success shows global_action_success_copy; a failure
// shows nothing.

#include <QtCore/QRect>
#include <QtCore/QString>

#include "app/core/task.h"
#include "app/media/local_file.h"

Task<bool> shareFile(LocalFile file, QRect origin = {});
Task<bool> shareText(QString text, QRect origin = {});
