#pragma once
// The audio player: one QMediaPlayer with its own audio output per player id.
//
// Channel "audioplayers" (every call carries playerId):
//   create                              -> null (setSourceUrl creates a missing player too)
//   setSourceUrl {url, isLocal}         -> null once the source is loaded, or the error
//                                          "AudioError"; url: http(s) address or, with isLocal,
//                                          a file path (a file: address also works)
//   resume, pause                       -> null
//   stop                                -> null; pauses and goes back to the start
//   release                             -> null; stops and drops the source
//   seek {position ms}                  -> null
//   setVolume {volume 0..1}, setPlaybackRate {playbackRate}, setBalance
//                                       -> null (balance is ignored)
//   setReleaseMode {releaseMode: "release" | "loop" | "stop"}
//                                       -> null; "loop" starts again at the end
//   getDuration, getCurrentPosition     -> ms, or null without a source
//   dispose                             -> null; the player and its stream end
// Unknown player ids answer the error "unknown_player" (except create and setSourceUrl).
//
// Event channel "audioplayers/events" {playerId}: maps {event, value}:
//   audio.onState {"playing" | "paused" | "stopped" | "completed" | "disposed"} on each change
//   audio.onCurrentPosition {ms} while playing and after seeks
//   audio.onDuration {ms}, audio.onPrepared {true}, audio.onSeekComplete, audio.onComplete
// and an error ("AudioError", message) when the source fails.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>

namespace tavrin::plugins {

class AudioPlayerInstance;
class AudioEventSinks;

struct AudioPlayerOptions {
  // Plays muted, for tests that must not need a sound device's attention.
  bool silent = false;
};

class AudioPlayersPlugin : public QObject {
 public:
  static const QString kChannel;       // "audioplayers"
  static const QString kEventChannel;  // "audioplayers/events"

  explicit AudioPlayersPlugin(AudioPlayerOptions options = {}, QObject* parent = nullptr);
  ~AudioPlayersPlugin() override;

  int playerCount() const { return int(players_.size()); }

 private:
  void handle(const QString& method, const QVariantMap& args, std::function<void(QVariant)> ok,
              std::function<void(QString, QString)> fail);
  AudioPlayerInstance* player(const QString& id, bool create);

  AudioPlayerOptions options_;
  QHash<QString, AudioPlayerInstance*> players_;
  std::shared_ptr<AudioEventSinks> sinks_;
};

}  // namespace tavrin::plugins
