#include "app/features/talking_head/voice_playback.h"

#include "app/core/log.h"
#include "app/core/url_cache_key.h"
#include "app/media/audio_player_client.h"

namespace {
Task<> voicePlaybackRelease(std::shared_ptr<AudioPlayer> player) {
  Task<> stop = player->stop();
  co_await stop;
  Task<> gone = player->dispose();
  co_await gone;
}
}  // namespace

VoicePlayback::VoicePlayback(std::function<void()> onChange, std::shared_ptr<AudioPlayer> player)
    : onChange_(std::move(onChange)), player_(player ? std::move(player) : std::make_shared<AudioPlayer>()) {
  player_->state().observe(lifetime_, [this] {
    const QString name = playerStateName(player_->state().get());
    log("OralSystem page payState ", name);
    updatePlayState(QStringLiteral("PlayerState.") + name);
  });
}

VoicePlayback::~VoicePlayback() { close(); }

Task<> VoicePlayback::playAudio(DubbingAudio audio) {
  std::shared_ptr<AudioPlayer> player = player_;
  std::shared_ptr<bool> open = open_;  // this object may go while the player answers
  loadedId_ = audio.audio_id;
  log("OralSystem page setUrl start ", urlWithoutQuery(audio.audio_url));
  if (player->source().isEmpty() || player->source() != audio.audio_url) {
    // Loading before the new address, stopped once it is set: the tile spins meanwhile.
    status_ = VoicePlayStatus::loading;
    settingSource_ = true;
    if (onChange_) onChange_();
    log("OralSystem page setUrl start ", urlWithoutQuery(audio.audio_url));
    const bool loaded = co_await player->setSourceUrl(audio.audio_url);
    if (!*open) co_return;
    settingSource_ = false;
    status_ = VoicePlayStatus::stopped;
    if (onChange_) onChange_();
    if (!loaded) co_return;  // nothing to play: the tile shows its play mark again
  }
  if (status_ == VoicePlayStatus::playing)
    co_await player->pause();
  else
    co_await player->resume();
  if (!*open) co_return;
  updatePlayState(QStringLiteral("updateSelectItem"));
}

void VoicePlayback::updatePlayState(const QString& from) {
  if (closed_) return;
  log("OralSystem page play updatePlayState from: ", from);
  // The old source's stop while the new one loads keeps the spinner.
  if (settingSource_) return;
  status_ = player_->state().get() == PlayerState::playing ? VoicePlayStatus::playing : VoicePlayStatus::stopped;
  if (onChange_) onChange_();
}

void VoicePlayback::pause() {
  if (!closed_) player_->pause();
}

void VoicePlayback::close() {
  if (closed_) return;
  closed_ = true;
  *open_ = false;
  lifetime_.release();
  voicePlaybackRelease(player_);
}
