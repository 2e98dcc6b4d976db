#pragma once
// Object-storage upload: pre-sign at the back end, PUT the file to the pre-signed address on
// a client of its own, and for pictures the back end's safety check. The feature then sends
// the submit address, never the bytes.
//
//   auto pre = co_await fetchPreSign(PreSignParams("chat", "image"), file.path());
//   if (!pre) co_return ...;
//   const bool uploaded = co_await uploadFile(*pre, file, onProgress);
//   if (!uploaded) co_return ...;
//   const bool safe = co_await checkImageSafety(PreSignParams("chat", "image"), pre->submit_url);
//   if (safe) ... send pre->submit_url

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/media/local_file.h"
#include "app/state/presign_params.h"

struct PreSignResult {
  QString upload_url;  // pre-signed: never logged
  QString submit_url;
  QString sign;        // the upload token: never logged
  QJsonObject toJson() const;
};

using UploadProgressFn = std::function<void(qint64 sent, qint64 total)>;

// No bytes moved either way for this long: the upload fails.
inline constexpr int kUploadStallTimeoutMs = 30'000;

// The upload token: MD5 of the prefix setting, scene, type, timestamp and the signing salt
// of the application state. Empty when the salt is not built yet.
QString uploadToken(const PreSignParams& params);

// Posts "/upload/preSign" {scene, type, timestamp, filename: the path's base name}.
Task<std::optional<PreSignResult>> fetchPreSign(PreSignParams params, QString filePath);

// PUTs the file, streamed from disk, to the pre-signed address with the header
// x-cos-upload-token. True only for status 200 with an ETag whose first value holds the
// file's MD5. False on any other answer, a transport error or a stall of 30 s (on the Clock).
Task<bool> uploadFile(PreSignResult preSign, LocalFile file, UploadProgressFn onProgress = {});

// Posts "/upload/checkImageSafety" {scene, image_url}; true only when data.result is the
// number 1.
Task<bool> checkImageSafety(PreSignParams params, QString imageUrl);

// Lower-case hex MD5 of the whole file; "" when it does not exist.
QString fileMd5(const QString& path);

// The talking-head flows: pre-sign ("lips_video"), upload and, for the picture, the safety
// check; the submit address, or nothing after the flow's message.
Task<std::optional<QString>> uploadOralImage(LocalFile file, UploadProgressFn onProgress = {});
Task<std::optional<QString>> uploadOralVideo(LocalFile file, UploadProgressFn onProgress = {});

// The image tools' upload record: scene "tweet", type "image", stamped now.
PreSignParams newTweetImageUpload();

// Local time now as "yyyyMMddHHmm".
QString formatNowCompact();
