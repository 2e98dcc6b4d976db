#pragma once
// The app's side of the audio player plugin: one native player per AudioPlayer over the
// "audioplayers" channel, with its state, position and duration as observable values.
//
//   AudioPlayer player;
//   player.state().observe(this, [this] { render(); });
//   if (co_await player.setSourceUrl(url)) co_await player.resume();
//
// setSourceUrl takes only http(s) addresses (texts from the back end); the program's own
// files go through setSourceDeviceFile and its assets through setSourceAsset.

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"

class LocalFile;

enum class PlayerState { stopped, playing, paused, completed, disposed };
enum class ReleaseMode { release, loop, stop };

// "playing", "stopped", ...: log lines print a state by its name.
QString playerStateName(PlayerState state);

class AudioPlayer {
 public:
  AudioPlayer();
  ~AudioPlayer();  // releases the native player when dispose() was not called
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  const QString& playerId() const;

  // Each resolves once the source is loaded: true, or false when it cannot be played (or
  // the text is not one this entry takes).
  Task<bool> setSourceUrl(QString url);
  Task<bool> setSourceAsset(QString path);  // "media/x.aac" or "assets/media/x.aac"
  Task<bool> setSourceDeviceFile(LocalFile file);
  // The source last set ("" after release).
  const QString& source() const;

  Task<> resume();
  Task<> pause();
  Task<> stop();
  Task<> release();
  Task<> seek(qint64 positionMs);
  Task<> setVolume(double volume);
  Task<> setPlaybackRate(double rate);
  Task<> setReleaseMode(ReleaseMode mode);
  Task<std::optional<qint64>> getDuration();
  Task<std::optional<qint64>> getCurrentPosition();
  // Ends the native player and its streams; later calls do nothing.
  Task<> dispose();

  Obs<PlayerState>& state();
  Obs<qint64>& positionMs();
  Obs<qint64>& durationMs();
  // At the end of the source (not while looping).
  void onComplete(Context owner, std::function<void()> fn);
  // The native side's error text.
  void onError(Context owner, std::function<void(const QString&)> fn);

  struct State;

 private:
  std::shared_ptr<State> d;
};
