#pragma once
// Turning a picture file or encoded bytes into a picture, and pacing the steps of a picture
// hand-over. Decoding runs on a worker; the caller awaits the result on the UI thread.
//
//   std::optional<QImage> picture = co_await decodeImageFile(file.path());
//   co_await delayFor(std::chrono::milliseconds(300));

#include <QtCore/QString>
#include <QtGui/QImage>
#include <chrono>
#include <optional>

#include "app/core/task.h"
#include "app/media/image_ops.h"  // decodeUiImage(bytes): the first frame, nothing when undecodable

// Reads the whole file on a worker and decodes it. Nothing when the file cannot be read (the
// reading error is logged "decodeImageFile error ") or is not a picture; callers treat both
// as a missing picture.
Task<std::optional<QImage>> decodeImageFile(QString path);
// The file's bytes, read on a worker; nothing (logged) when it cannot be read.
Task<std::optional<QByteArray>> readFileBytes(QString path);
// Completes after `duration` on the clock in force.
Task<> delayFor(std::chrono::milliseconds duration);
