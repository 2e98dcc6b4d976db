#pragma once
// The one audio player of a page that lists dubbing audios (the history, the creation tabs):
// which audio it holds, and its status for the tiles. Loading a different address replaces
// the source; tapping the audio that plays pauses it.
//
//   playback_ = std::make_unique<VoicePlayback>(this, [this] { renderTiles(); });
//   tile callbacks: onPlay = [this](const DubbingAudio& a) { playback_->playAudio(a); };

#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/task.h"
#include "app/features/talking_head/dubbing_audio_tile.h"

class AudioPlayer;

class VoicePlayback {
 public:
  // `onChange` redraws the page's tiles; player events arrive until close().
  explicit VoicePlayback(std::function<void()> onChange, std::shared_ptr<AudioPlayer> player = nullptr);
  ~VoicePlayback();

  const std::shared_ptr<AudioPlayer>& player() const { return player_; }
  const QString& loadedId() const { return loadedId_; }
  VoicePlayStatus status() const { return status_; }
  bool isClosed() const { return closed_; }

  // A tile's play control: a new address is loaded first (loading, then stopped); then the
  // player pauses when it plays, else plays.
  Task<> playAudio(DubbingAudio audio);
  // The status from the player (playing or stopped), unless closed.
  void updatePlayState(const QString& from);
  void pause();
  // The page goes: no more redraws; the player stops and is released.
  void close();

 private:
  std::function<void()> onChange_;
  std::shared_ptr<AudioPlayer> player_;
  QString loadedId_;
  VoicePlayStatus status_ = VoicePlayStatus::stopped;
  bool closed_ = false;
  bool settingSource_ = false;
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
  Lifetime lifetime_;
};
