#pragma once
// Saving a picture or a video where the user chooses, with the save-as dialog of the file
// selector. Both flows end with one toast: success, or the failure text with its code.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"
#include "app/media/local_file.h"

// Failure codes appended to the toast, "(1)" .. "(9)".
enum class SaveFailure { convert = 1, load = 3, cancelled = 8, write = 9 };

// The bytes of a picture address (through downloadFile, with the busy indicator after
// 500 ms); nothing for an empty or refused address or a failed download.
Task<std::optional<QByteArray>> loadImage(QString url);

// The system's save-as dialog with a suggested name; the chosen path, or nothing when it
// was cancelled.
Task<std::optional<QString>> saveAsDialog(QString suggestedName);

// Saves a picture given as an "assets/" path or an http(s) address (a back-end text, never a
// local path); a WebP picture is saved as JPEG. True when saved.
Task<bool> saveMedia(QString source);
// The same for a file the user picked or the program wrote.
Task<bool> saveMediaFile(LocalFile file);
// The name the save-as dialog suggests for an address: its last path segment (decoded) with
// no separators, leading dots or control characters; `fallback` when nothing is left.
QString suggestedSaveName(const QString& url, const QString& fallback = QStringLiteral("download"));
// Saves the file of a video address under the address's own file name. True when saved.
// What it downloaded is deleted afterwards, saved or not; a copy the cache held stays.
Task<bool> saveVideo(QString url);
