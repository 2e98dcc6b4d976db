#pragma once
// The audio track of a video as its own file: AAC at 128 kbit/s, 16 kHz, two channels (or
// 16-bit PCM for a ".wav" output), for speech-text extraction and dubbing.
//
//   auto audio = co_await extractAudioTrack(video.path, {.onProgress = [](double ms) { ... }});

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "app/core/task.h"

struct ExtractAudioOptions {
  QString outputPath;  // "": "extract_<base name>.aac" in the cache folder
  qint64 startMs = 0;   // used from 1 ms
  qint64 lengthMs = 0;  // used from 1 ms
  std::function<void(double msWritten)> onProgress;
};

// The output path "extract_<base>.aac" of `videoPath` in the cache folder.
QString defaultExtractAudioPath(const QString& videoPath);
// ffmpeg's arguments for the cut (the video path quoted, as runFfmpeg takes it).
QStringList extractAudioArguments(const QString& videoPath, const QString& outputPath,
                                  qint64 startMs, qint64 lengthMs);
// The output path, or nothing when ffmpeg failed. An existing output is overwritten.
Task<std::optional<QString>> extractAudioTrack(QString videoPath, ExtractAudioOptions options = {});
