#pragma once
// The app's side of the video player plugin: one controller per video over the
// "video_player" channel and its event stream. The plugin publishes the frames under the
// controller's texture id in the engine's texture registry; views paint currentFrame().
//
//   auto c = VideoPlayerController::file(LocalFile::own(path));
//   c->onValue(this, [this] { render(); });
//   if (co_await c->initialize()) c->play();
//
// Texts from the back end go through network() or asset() only; a local file needs a
// LocalFile, which only the user's pick or the program itself makes.

#include <QtCore/QMap>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/task.h"

class LocalFile;
class QImage;

struct VideoPlayerValue {
  bool initialized = false;
  qint64 durationMs = 0;
  qint64 positionMs = 0;
  QSize size;  // pixels of the video; empty until known
  bool isPlaying = false;
  bool isLooping = false;
  bool isBuffering = false;
  bool isCompleted = false;  // reached the end (reset by play and seek)
  double volume = 1;
  double playbackSpeed = 1;
  QString errorDescription;  // empty while there is no error
  // What failed: "format" (cannot decode), "resource" (cannot open), "network", or "".
  QString errorKind;

  bool hasError() const { return !errorDescription.isEmpty(); }
  // Width over height; 1 when a side is zero.
  double aspectRatio() const;
};

enum class VideoSourceKind { network, asset, file };

class VideoPlayerController {
 public:
  // An http(s) address, with the request headers it needs (the plugin then downloads it
  // into the cache folder first). Any other text gives a controller that fails to start.
  static std::unique_ptr<VideoPlayerController> network(const QString& url,
                                                        QMap<QString, QString> headers = {});
  // An "assets/" path of the program's assets. Any other text fails to start.
  static std::unique_ptr<VideoPlayerController> asset(const QString& path);
  static std::unique_ptr<VideoPlayerController> file(const LocalFile& file);

  ~VideoPlayerController();  // releases the native player when dispose() was not called
  VideoPlayerController(const VideoPlayerController&) = delete;
  VideoPlayerController& operator=(const VideoPlayerController&) = delete;

  VideoSourceKind kind() const;
  const QString& dataSource() const;

  // Makes the native player and waits until it is ready (true) or has failed (false).
  Task<bool> initialize();
  Task<> play();
  Task<> pause();
  Task<> seekTo(qint64 positionMs);
  Task<> setLooping(bool looping);
  Task<> setVolume(double volume);
  Task<> setPlaybackSpeed(double speed);
  // Releases the native player and its texture; later calls do nothing.
  Task<> dispose();

  const VideoPlayerValue& value() const;
  // Told after every change of value(), for as long as `owner` lives.
  void onValue(Context owner, std::function<void()> fn);
  // 0 until initialize() has made the native player.
  qint64 textureId() const;
  // The newest frame; a null picture before the first one.
  QImage currentFrame() const;
  bool isDisposed() const;
  // initialize() was called (the native player exists or is on its way).
  bool isCreated() const;

  struct State;

 private:
  explicit VideoPlayerController(std::shared_ptr<State> state);
  std::shared_ptr<State> d;
};
