#pragma once
// The facts both extraction tabs take from a local video: path, size and duration.

#include <QtCore/QString>

#include "app/core/task.h"
#include "app/media/picked_video.h"

// The video at `path` with ffprobe's width, height and "duration" (whole milliseconds); no
// stream or no value gives 0.
Task<PickedVideo> probeExtractVideo(QString path);
// The duration in whole milliseconds, 0 without one.
qint64 extractDurationMs(const PickedVideo& video);
