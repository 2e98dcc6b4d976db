#pragma once
// The horizontally scrolling strip of frame thumbnails under the video trimmer: its layout
// (the visible width shows a fixed span of video, so a long video scrolls), its scroll
// position and follower, and the thumbnails ffmpeg grabs for it.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <chrono>
#include <functional>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"

// One entry per thumbnail: JPEG bytes, or nothing while no frame has been grabbed yet.
using TrimThumbnails = QList<std::optional<QByteArray>>;

struct TrimThumbnailLayout {
  double visibleWidth = 0;
  double height = 0;
  double fullWidth = 0;
  double thumbnailWidth = 0;
  int thumbnailCount = 0;
};

// The strip's layout for a video of `duration` whose `visibleSpan` fills `visibleWidth`;
// all zero unless the width and the height are positive.
TrimThumbnailLayout layoutTrimThumbnails(double visibleWidth, double height,
                                         std::chrono::microseconds duration,
                                         std::chrono::microseconds visibleSpan, double aspectRatio);

// The time of thumbnail `index` (1..count): duration / count x index, whole milliseconds.
qint64 trimThumbnailTimeMs(qint64 durationMs, int count, int index);

// Grabs `count` frames of the video at quality `quality` (ffmpeg -q:v through
// qualityToQscale) into "thumbnail_<i>.jpg" of the cache folder, calling `onList` with the
// growing list after each frame (a failed frame repeats the last good one) and `onComplete`
// once the list is full. Stops early when `cancel` is cancelled.
Task<> generateTrimThumbnails(QString path, int quality, int count, qint64 durationMs,
                              std::function<void(const TrimThumbnails&)> onList,
                              std::function<void()> onComplete = {}, CancelToken cancel = {});

class TrimThumbnailStrip {
 public:
  TrimThumbnailStrip() = default;
  ~TrimThumbnailStrip();  // stops the thumbnails and the strip's timer
  TrimThumbnailStrip(const TrimThumbnailStrip&) = delete;
  TrimThumbnailStrip& operator=(const TrimThumbnailStrip&) = delete;

  // Lays the strip out and starts its thumbnails (quality 80); both scroll positions go to 0.
  void layout(const QString& videoPath, std::chrono::microseconds duration,
              std::chrono::microseconds visibleSpan, double aspectRatio, double visibleWidth,
              double height);
  const TrimThumbnailLayout& layoutInfo() const { return layout_; }
  const TrimThumbnails& thumbnails() const { return thumbnails_; }

  // The strip's scroll offset and the follower that jumps to it (clamped to its range).
  double scrollOffset() const { return offset_; }
  double followerOffset() const { return follower_; }
  double maxScrollOffset() const;
  void scrollTo(double offset);

  // The strip's one-shot timer (auto-scrolling while a handle is held at an edge).
  Lifetime& timer() { return timer_; }

  // Told after every scroll and every new thumbnail list.
  void onChange(Context owner, std::function<void()> fn) { changed_.add(owner, std::move(fn)); }
  void dispose();

 private:
  TrimThumbnailLayout layout_;
  TrimThumbnails thumbnails_;
  double offset_ = 0;
  double follower_ = 0;
  Lifetime timer_;
  CancelToken cancel_;
  Listeners changed_;
  bool disposed_ = false;
};
