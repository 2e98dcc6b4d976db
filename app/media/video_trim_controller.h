#pragma once
// The model of the video trimmer: the video in a player, the strip of thumbnails, the pixel
// positions of the two handles and of the playhead, the chosen start and end, and the
// playback of the chosen part with a moving playhead. Lengths have microsecond resolution,
// positions are logical pixels. The editor view (VideoTrimEditor) draws and drags it.

#include <chrono>
#include <functional>
#include <memory>

#include "app/core/animation.h"
#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/media/local_file.h"
#include "app/media/thumbnail_strip.h"

class VideoPlayerController;

using TrimDuration = std::chrono::microseconds;

struct VideoTrimConfig {
  double editorWidth = 200;  // the whole editor, handles included
  double handleWidth = 15;
  double stripHeight = 60;
  TrimDuration minLength = std::chrono::seconds(1);
  TrimDuration maxLength = std::chrono::seconds(5);
  TrimDuration visibleSpan = std::chrono::seconds(13);  // the length the visible strip shows
};

struct VideoTrimRange {
  TrimDuration start{0};
  TrimDuration end{0};
  bool operator==(const VideoTrimRange&) const = default;
};

// "s: <start>, e: <end>" as debug lines print a range.
QString videoTrimRangeText(const VideoTrimRange& range);

struct TrimEditorState {
  double editorWidth = 0;
  double handleWidth = 0;
  double stripHeight = 60;
  double left = 0;  // the left handle's left side from the editor's left side
  double leftDragDelta = 0;
  double right = 0;  // the right handle's right side from the editor's right side
  double rightDragDelta = 0;
  TrimDuration minLength{0};
  TrimDuration maxLength{0};
  TrimDuration visibleSpan{0};
  double minWidth = 0;  // the lengths in strip pixels
  double maxWidth = 0;
  double playhead = 0;
  double playheadDragDelta = 0;
  bool attached = false;
  // Called with the selection after every handle movement of the editor view.
  std::function<void(TrimDuration start, TrimDuration end)> onRange;
};

class VideoTrimController {
 public:
  static constexpr double kPlayheadWidth = 4;

  explicit VideoTrimController(VideoTrimConfig config = {});
  ~VideoTrimController();
  VideoTrimController(const VideoTrimController&) = delete;
  VideoTrimController& operator=(const VideoTrimController&) = delete;

  // Loads the video into a new player and lays everything out; false when the player
  // cannot start (the positions stay zero and the selection is the whole video).
  Task<bool> loadVideo(LocalFile file);

  TrimEditorState& editor() { return editor_; }
  const TrimEditorState& editor() const { return editor_; }
  TrimThumbnailStrip& strip() { return strip_; }
  const TrimThumbnailStrip& strip() const { return strip_; }
  VideoPlayerController* player() const { return player_.get(); }
  bool isInitialized() const;
  bool isPlaying() const;
  TrimDuration duration() const;

  double trimAreaLeft() const;
  double trimAreaRight() const;
  double selectionWidth() const;
  VideoTrimRange selection() const;
  void setPlayhead(double x, bool seek = false);
  void syncPlayhead();
  TrimDuration playheadTime() const;
  void seekToPlayhead();
  // Plays the chosen part from the playhead (from the start when it rests at the end) and
  // stops at the end of the selection.
  Task<> play();
  // The same, starting over from the selection's start each time it reaches the end.
  Task<> loopPlayback();
  Task<> pause();

  // The editor view takes the controller: the playhead goes to the trim area's left edge
  // and the playhead animation is made.
  void attachView(std::function<void(TrimDuration, TrimDuration)> onRange);
  void createPlayheadAnimation();
  // The playhead tween follows the trim area after a drag.
  void updatePlayheadTween();
  AnimationController* playheadAnimation() const { return animation_.get(); }
  double tweenBegin() const { return tweenBegin_; }
  double tweenEnd() const { return tweenEnd_; }

  // Told after every change of positions, playback or the player.
  void onChange(Context owner, std::function<void()> fn) { changed_.add(owner, std::move(fn)); }
  void notifyChanged() { changed_.notify(); }
  void dispose();

 private:
  Task<> startPlayback();
  double playheadProgress() const;

  VideoTrimConfig config_;
  TrimEditorState editor_;
  TrimThumbnailStrip strip_;
  std::unique_ptr<VideoPlayerController> player_;
  std::unique_ptr<AnimationController> animation_;
  double tweenBegin_ = 0;
  double tweenEnd_ = 0;
  bool looping_ = false;
  bool disposed_ = false;
  Lifetime playerLife_;
  Lifetime animationLife_;
  Listeners changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
