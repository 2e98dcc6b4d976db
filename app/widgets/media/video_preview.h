#pragma once
// The one video view of the studio. It plays a web address, one of the program's assets or
// a local file through the video player plugin, starts and stops by itself as it scrolls
// into and out of view, pauses and resumes on a tap (with a play icon while paused), can
// show a cover under the video and a thin progress slider to seek with.
//
//   VideoPreviewOptions o;
//   o.url = work.video_url;  o.width = su(690);  o.height = su(920);  o.autoplay = true;
//   auto* preview = new VideoPreview(o);
//
// `url` is the entry for texts from the back end: only http(s) addresses and "assets/"
// paths play; any other text leaves the view on its loading picture. Files the program
// wrote or the user picked go through `file`.

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/animation.h"
#include "app/core/lifetime.h"
#include "app/core/task.h"
#include "app/media/image_provider.h"
#include "app/media/local_file.h"

class PictureView;
class VideoPlayerController;
class VideoTimeLabel;
class VisibilityDetector;

struct VideoPreviewOptions {
  QString url;                     // http(s) address or "assets/" path
  std::optional<LocalFile> file;   // a local file instead of url
  QMap<QString, QString> headers;  // request headers of a web address
  bool autoplay = false;
  bool looping = false;            // false: the view rewinds at the end
  double width = 0;                // logical pixels
  double height = 0;
  QString cover;                   // a picture text shown under the video
  std::optional<LocalFile> coverFile;
  Qt::Alignment alignment = Qt::AlignCenter;
  double visibleThreshold = 0.2;   // share of the view that must be visible to play
  BoxFit fit = BoxFit::contain;
  bool tapToToggle = true;
  bool showProgress = false;
  bool showPlayIcon = true;
  int initDelayMs = 300;
  std::optional<double> progressBottom;  // logical pixels from the bottom of the view
  // Once the player is ready, and at every notification that carries an error.
  std::function<void(VideoPlayerController*)> onController;
};

class VideoPreview : public QWidget {
 public:
  static constexpr double kLoadingSizeSu = 90;

  explicit VideoPreview(VideoPreviewOptions options, QWidget* parent = nullptr);
  ~VideoPreview() override;

  // Another address (or file): the old player goes and the view starts again.
  void setUrl(const QString& url);
  void setFile(const LocalFile& file);

  // Pages pause and resume the view (before they leave, when tabs switch).
  void pause();
  // Paused as a tap pauses it: it stays paused when it shows again, until a tap.
  void pauseAsUser();
  void play();
  void syncPlaying();
  // Held: paused whatever its visibility (a carousel page not on show); released, it plays
  // again by its visibility.
  void setHeld(bool held);
  bool isHeld() const { return held_; }

  bool isInitialised() const { return initialised_; }
  bool isPlaying() const { return playing_; }
  bool isFailed() const { return failed_; }
  bool isUserPaused() const { return userPaused_; }
  double visibleFraction() const { return visibleFraction_; }
  VideoPlayerController* controller() const { return controller_.get(); }
  VideoTimeLabel* slider() const { return slider_; }
  const VideoPreviewOptions& options() const { return options_; }

  // The box of the video: width x (height, or width / aspect ratio once ready), placed in
  // the view by the alignment.
  QRectF videoBox() const;
  // The bottom distance of the progress slider.
  double progressBottom() const;
  // The visibility detector's report (the view has its own detector; a page that knows
  // better may report too).
  void reportVisibleFraction(double fraction);
  // The tap of tapToToggle.
  void toggle();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Surface;

  void start();
  Task<> initialise(VideoPlayerController* controller);
  void onValue();
  void rebuild();
  void layoutChildren();
  QString logAddress() const;

  VideoPreviewOptions options_;
  std::unique_ptr<VideoPlayerController> controller_;
  Lifetime controllerLife_;  // listeners on the current controller
  Lifetime delayTimer_;
  AnimationController loading_{1000};
  PictureView* cover_ = nullptr;
  Surface* surface_ = nullptr;
  VideoTimeLabel* slider_ = nullptr;
  VisibilityDetector* detector_ = nullptr;
  double visibleFraction_ = 1.0;
  bool userPaused_ = false;
  bool held_ = false;
  bool disposed_ = false;
  bool playing_ = false;
  bool initialised_ = false;
  bool failed_ = false;
};

// The state of the view goes by this name where pages reach it.
using VideoPreviewState = VideoPreview;
