#pragma once
// The cache folder "libCachedImageData" inside the app's temporary folder: downloads,
// crops, compressed pictures, extracted audio, thumbnails and re-encoded videos.

#include <QtCore/QString>

#include "app/core/task.h"

inline constexpr const char* kImageCacheFolder = "libCachedImageData";

// The folder, created with any missing parents.
QString imageCacheDir();
// The path of `name` inside the folder (the folder is created, the file is not).
QString generateCacheFileNameByName(const QString& name);

// The folder of locally prepared media (re-encoded videos, their covers, the talking-head
// pictures, the unpacked segmentation models) inside the app's temporary folder.
inline constexpr const char* kLocalMediaFolder = "Custom";
// The folder, created for this user only (0700) when missing.
QString localMediaDir();
// The path of `name` in that folder (the folder is created, the file is not). Logged.
QString generateLocalFileNameByName(const QString& name);

// Bytes of the files under `dir`, walked to any depth. A link counts 0 and is not followed;
// unreadable entries count 0.
double folderBytes(const QString& dir);
// The cache folder's size in megabytes with two decimals ("0.00", "12.35"), walked on a worker.
Task<QString> imageCacheSizeMb();
// Empties the cache folder for the settings page: every entry goes, a link as a link (its
// target stays), and the cache manager forgets its downloads. True when nothing was left.
Task<bool> clearImageCache();

// Deletes the file at `path` when it lies inside the app's temporary folder (canonical
// paths, no "..", not a link), so a file the user picked elsewhere is never deleted. Folders
// are never deleted. Never raises.
void deleteFileByPath(const QString& path);
