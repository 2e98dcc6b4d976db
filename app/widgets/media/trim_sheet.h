#pragma once
// The video trim sheet: a full-width black sheet with the video, a play toggle, the start,
// length and end of the chosen part, and the trim strip with its two handles. It answers
// the chosen range, or nothing when the user closes it.
//
//   std::optional<VideoTrimRange> range = co_await showVideoTrimSheet(
//       LocalFile::picked(path), std::chrono::seconds(maxS), std::chrono::seconds(minS),
//       std::chrono::seconds(maxS));

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/animation.h"
#include "app/core/task.h"
#include "app/media/local_file.h"
#include "app/media/video_trim_controller.h"

class QLabel;
class QAbstractButton;

// The trim strip: the thumbnails, the darkened parts outside the selection, the two handles
// and the playhead. Drag a handle to move it, the playhead to seek, anything else to scroll
// the strip.
class VideoTrimEditor : public QWidget {
 public:
  enum Target { inside = 0, leftHandle = 1, leftOfSelection = 2, rightHandle = 3,
                rightOfSelection = 4, playheadTarget = 5 };

  VideoTrimEditor(VideoTrimController* controller,
                  std::function<void(TrimDuration, TrimDuration)> onRange, QWidget* parent = nullptr);

  VideoTrimController* controller() const { return controller_; }
  Target targetAt(double x) const;

  // The drag gesture in editor pixels (mouse input arrives here).
  void dragStart(double x);
  void dragUpdate(double dx);
  void dragEnd();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void report();

  VideoTrimController* controller_;
  Target target_ = inside;
  bool dragging_ = false;
  double lastX_ = 0;
  double scrollStart_ = 0;
};

class VideoTrimSheet : public QWidget {
 public:
  struct Args {
    LocalFile video;
    TrimDuration minLength;
    TrimDuration maxLength;
    TrimDuration initialLength;
    std::function<void(std::optional<VideoTrimRange>)> onResult;
    double windowWidth = 0;  // 0: the router's window
  };

  explicit VideoTrimSheet(Args args, QWidget* parent = nullptr);
  ~VideoTrimSheet() override;

  VideoTrimController* controller() const { return controller_.get(); }
  VideoTrimEditor* editorView() const { return editor_; }
  bool isReady() const { return ready_; }
  TrimDuration start() const { return start_; }
  TrimDuration end() const { return end_; }
  // The three labels: start, length, end.
  QString startText() const;
  QString lengthText() const;
  QString endText() const;
  QAbstractButton* closeButton() const { return close_; }
  QAbstractButton* confirmButton() const { return confirm_; }
  // The play icon's opacity (1 while paused, fading out while playing).
  double playIconOpacity() const;

  // A tap on the video.
  void togglePlayback();
  void closeSheet();
  // Answers the chosen range; before the clip has loaded it waits for it, and when the clip
  // cannot be loaded it says so (a toast) and keeps the sheet open.
  void confirm();
  bool confirmPending() const { return confirmPending_; }

  // The editor's width for a window: min(1024 screen units, width) - 100 screen units.
  static double editorWidthFor(double windowWidth);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Task<> load();
  void rebuild();
  void finish(std::optional<VideoTrimRange> result);
  QRectF videoRect() const;
  double windowWidth() const;

  Args args_;
  std::unique_ptr<VideoTrimController> controller_;
  QAbstractButton* close_ = nullptr;
  QAbstractButton* confirm_ = nullptr;
  QWidget* creating_ = nullptr;
  QLabel* startLabel_ = nullptr;
  QLabel* lengthLabel_ = nullptr;
  QLabel* endLabel_ = nullptr;
  VideoTrimEditor* editor_ = nullptr;
  AnimationController icon_{200};
  TrimDuration start_{0};
  TrimDuration end_{0};
  bool ready_ = false;
  bool failed_ = false;
  bool confirmPending_ = false;
  bool done_ = false;
  bool lastPlaying_ = false;
};

// Opens the sheet (neither a tap outside nor a drag closes it) and resolves, exactly once,
// to the chosen range or to nothing when it is closed.
Task<std::optional<VideoTrimRange>> showVideoTrimSheet(LocalFile video, TrimDuration maxLength,
                                                       TrimDuration minLength,
                                                       TrimDuration initialLength);
