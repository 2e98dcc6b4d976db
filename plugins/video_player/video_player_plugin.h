#pragma once
// The video player: one QMediaPlayer per texture, its frames through a QVideoSink into the
// engine's texture registry, where the application's video view paints them.
//
// Channel "video_player" (every call but init and create carries textureId):
//   init                                   -> null; disposes every player
//   create {uri | asset | path, httpHeaders, cacheDir}
//                                          -> {textureId}. uri: http(s) or file: address;
//                                             asset: "assets/…" (or a path inside the assets
//                                             folder); path: a local file. With httpHeaders a
//                                             network video is first downloaded with those
//                                             headers into cacheDir (the player's own cache
//                                             folder when absent) and played from there
//   play, pause                            -> null
//   seekTo {position ms}                   -> null
//   position                               -> ms
//   setLooping {looping}, setVolume {volume 0..1}, setPlaybackSpeed {speed}
//                                          -> null
//   setMixWithOthers                       -> null (the desktop mixes always)
//   dispose                                -> null; the texture goes with the player
// Unknown texture ids answer the error "unknown_player".
//
// Event channel "video_player/events" {textureId}: maps with "event":
//   initialized {duration ms, width, height}  once, when the first frame is known
//   isPlayingStateUpdate {isPlaying}
//   position {position ms}                    while playing and after seeks
//   bufferingStart, bufferingEnd              around a download
//   completed                                 at the end (never while looping)
// and an error ("VideoError.<kind>", message; kind "format", "resource" or "network") when the source cannot be opened or played. Events
// sent before anyone listens are kept until a listener comes.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tavrin {
class TextureRegistry;
}

namespace tavrin::plugins {

class VideoPlayerInstance;
class VideoEventSinks;

struct VideoPlayerOptions {
  // Plays without sound (and without asking for a sound device's volume): tests.
  bool silent = false;
};

// The file an "assets/" text (or a plain relative path) names inside `assetsDir`; nothing for
// one that leaves the folder.
std::optional<QString> videoAssetPath(const QString& asset, const QString& assetsDir);
// The file name a downloaded video is cached under: the address's digest and its extension.
QString videoCacheFileName(const QString& uri);

class VideoPlayerPlugin : public QObject {
 public:
  static const QString kChannel;       // "video_player"
  static const QString kEventChannel;  // "video_player/events"

  explicit VideoPlayerPlugin(TextureRegistry& textures, VideoPlayerOptions options = {},
                             QObject* parent = nullptr);
  ~VideoPlayerPlugin() override;

  int playerCount() const { return int(players_.size()); }

 private:
  void handle(const QString& method, const QVariantMap& args, std::function<void(QVariant)> ok,
              std::function<void(QString, QString)> fail);
  void create(const QVariantMap& args, std::function<void(QVariant)> ok,
              std::function<void(QString, QString)> fail);
  void disposePlayer(qint64 id);

  TextureRegistry& textures_;
  VideoPlayerOptions options_;
  QHash<qint64, VideoPlayerInstance*> players_;
  std::shared_ptr<VideoEventSinks> sinks_;
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace tavrin::plugins
