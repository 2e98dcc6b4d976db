/*
 * Controls audio players on the platform side over a method channel and mirrors their events into
 * observable values. Every object has its own id, which goes with each call and selects its
 * events. The working data sits in a shared State, so that a call still waiting for its answer can
 * outlive the AudioPlayer. Commands do not set the playback state themselves: it changes when an
 * event reports it, or on dispose, after which further commands no longer reach the channel.
 */
#include "app/media/audio_player_client.h"

#include <atomic>

#include "app/core/callbacks.h"
#include "app/core/channel.h"
#include "app/core/log.h"
#include "app/media/local_file.h"
#include "app/media/media_source.h"

namespace {

const QString kAudioChannel = QStringLiteral("audioplayers");
const QString kAudioEvents = QStringLiteral("audioplayers/events");

// Searches through playerStateName(), so the names are written in one place only. An unknown name
// gives nothing.
std::optional<PlayerState> stateFromName(const QString& name) {
  for (PlayerState s : {PlayerState::stopped, PlayerState::playing, PlayerState::paused,
                        PlayerState::completed, PlayerState::disposed})
    if (playerStateName(s) == name) return s;
  return std::nullopt;
}

std::optional<qint64> optionalMs(const QVariant& v) {
  // Keeps "no value" apart from a real 0, which toLongLong() alone would merge.
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toLongLong();
}

}  // namespace

QString playerStateName(PlayerState state) {
  switch (state) {
    case PlayerState::stopped: return QStringLiteral("stopped");
    case PlayerState::playing: return QStringLiteral("playing");
    case PlayerState::paused: return QStringLiteral("paused");
    case PlayerState::completed: return QStringLiteral("completed");
    case PlayerState::disposed: return QStringLiteral("disposed");
  }
  // Reached only by a value outside the enum.
  return {};
}

// Owned through a shared pointer by the player and by each coroutine that is using it.
struct AudioPlayer::State {
  QString id;
  QString source;
  bool disposed = false;
  Obs<PlayerState> state{PlayerState::stopped};
  Obs<qint64> position{0};
  Obs<qint64> duration{0};
  Listeners complete;
  Callbacks<const QString&> errors;
  Lifetime events;

  void onEvent(const ChannelEvent& e) {
    // An error is logged and passed to the error listeners; the playback state stays as it was.
    if (e.kind == ChannelEvent::Error) {
      log("AudioPlayer ", id, " error ", e.error.message);
      errors.notify(e.error.message);
      return;
    }
    if (e.kind != ChannelEvent::Data) return;
    const QVariantMap m = e.value.toMap();
    const QString name = m.value(QStringLiteral("event")).toString();
    const QVariant value = m.value(QStringLiteral("value"));
    if (name == QLatin1String("audio.onState")) {
      // A name that is not known leaves the last state in place.
      if (auto s = stateFromName(value.toString())) state.set(*s);
    } else if (name == QLatin1String("audio.onCurrentPosition")) {
      position.set(value.toLongLong());
    } else if (name == QLatin1String("audio.onDuration")) {
      duration.set(value.toLongLong());
    } else if (name == QLatin1String("audio.onComplete")) {
      // Only notifies; the state turns to completed when a state event says so.
      complete.notify();
    }
  }
};

namespace {

Task<ChannelResult> invokeAudio(std::shared_ptr<AudioPlayer::State> s, QString method, QVariantMap args = {}) {
  // After dispose the platform is not called again; the caller gets a default result.
  if (s->disposed) co_return ChannelResult{};
  // Added here so that no caller can forget it; an entry of the same name would be replaced.
  args.insert(QStringLiteral("playerId"), s->id);
  ChannelResult r = co_await channel(kAudioChannel).invoke(method, args);
  if (!r.ok) log("AudioPlayer ", method, " error ", r.error.code, " ", r.error.message);
  co_return r;
}

Task<bool> setSource(std::shared_ptr<AudioPlayer::State> s, QString source, QString url, bool isLocal) {
  if (s->disposed) co_return false;
  // Recorded before the platform answers, so source() names the new source at once and keeps it
  // even when the call fails.
  s->source = source;
  const ChannelResult r = co_await invokeAudio(
      s, QStringLiteral("setSourceUrl"), channelArgs("url", url, "isLocal", isLocal));
  co_return r.ok;
}

}  // namespace

AudioPlayer::AudioPlayer() : d(std::make_shared<State>()) {
  // Shared by all players and atomic, so ids stay distinct within the process even when players
  // are made on several threads.
  static std::atomic<int> next{1};
  d->id = QStringLiteral("tavrin-audio-") + QString::number(next++);
  // The callback takes a plain pointer, because a shared one kept by a subscription tied to this
  // State would keep the State alive. The subscription is bound to d->events, which dispose()
  // releases.
  State* raw = d.get();
  // Listening starts before "create" is sent, so that the first events are not missed.
  listenChannel(kAudioEvents, d->events, [raw](const ChannelEvent& e) { raw->onEvent(e); },
                channelArgs("playerId", d->id));
  invokeAudio(d, QStringLiteral("create"));
}

AudioPlayer::~AudioPlayer() {
  // The disposal started here keeps its own reference to the State, so it can finish after this
  // object is gone.
  if (!d->disposed) dispose();
}

const QString& AudioPlayer::playerId() const { return d->id; }
const QString& AudioPlayer::source() const { return d->source; }
Obs<PlayerState>& AudioPlayer::state() { return d->state; }
Obs<qint64>& AudioPlayer::positionMs() { return d->position; }
Obs<qint64>& AudioPlayer::durationMs() { return d->duration; }

void AudioPlayer::onComplete(Context owner, std::function<void()> fn) { d->complete.add(owner, std::move(fn)); }
void AudioPlayer::onError(Context owner, std::function<void(const QString&)> fn) {
  d->errors.add(owner, std::move(fn));
}

Task<bool> AudioPlayer::setSourceUrl(QString url) {
  // The check is case-sensitive and covers only these two prefixes; anything else returns false
  // and leaves the current source untouched.
  if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) {
    log("AudioPlayer setSourceUrl refused");
    co_return false;
  }
  const bool ok = co_await setSource(d, url, url, false);
  co_return ok;
}

Task<bool> AudioPlayer::setSourceAsset(QString path) {
  // "a.mp3" and "assets/a.mp3" name the same asset. source() reports this asset name, while the
  // platform gets the resolved file path.
  const QString text = path.startsWith(QLatin1String("assets/")) ? path : QStringLiteral("assets/") + path;
  const std::optional<QString> file = assetFilePath(text);
  if (!file) {
    log("AudioPlayer setSourceAsset refused ", path);
    co_return false;
  }
  const bool ok = co_await setSource(d, text, *file, true);
  co_return ok;
}

Task<bool> AudioPlayer::setSourceDeviceFile(LocalFile file) {
  const bool ok = co_await setSource(d, file.path(), file.path(), true);
  co_return ok;
}

Task<> AudioPlayer::resume() { co_await invokeAudio(d, QStringLiteral("resume")); }
Task<> AudioPlayer::pause() { co_await invokeAudio(d, QStringLiteral("pause")); }
Task<> AudioPlayer::stop() { co_await invokeAudio(d, QStringLiteral("stop")); }

Task<> AudioPlayer::release() {
  // The local copy is used after the wait, when the player object may already have been destroyed.
  auto s = d;
  co_await invokeAudio(s, QStringLiteral("release"));
  s->source.clear();
}

Task<> AudioPlayer::seek(qint64 positionMs) {
  co_await invokeAudio(d, QStringLiteral("seek"), channelArgs("position", positionMs));
}

Task<> AudioPlayer::setVolume(double volume) {
  co_await invokeAudio(d, QStringLiteral("setVolume"), channelArgs("volume", volume));
}

Task<> AudioPlayer::setPlaybackRate(double rate) {
  co_await invokeAudio(d, QStringLiteral("setPlaybackRate"), channelArgs("playbackRate", rate));
}

Task<> AudioPlayer::setReleaseMode(ReleaseMode mode) {
  // Any mode other than loop and stop is sent as "release".
  const QString name = mode == ReleaseMode::loop   ? QStringLiteral("loop")
                       : mode == ReleaseMode::stop ? QStringLiteral("stop")
                                                   : QStringLiteral("release");
  co_await invokeAudio(d, QStringLiteral("setReleaseMode"), channelArgs("releaseMode", name));
}

Task<std::optional<qint64>> AudioPlayer::getDuration() {
  const ChannelResult r = co_await invokeAudio(d, QStringLiteral("getDuration"));
  // A failed call and an empty answer both give nothing; a reported 0 stays 0.
  co_return r.ok ? optionalMs(r.value) : std::nullopt;
}

Task<std::optional<qint64>> AudioPlayer::getCurrentPosition() {
  const ChannelResult r = co_await invokeAudio(d, QStringLiteral("getCurrentPosition"));
  co_return r.ok ? optionalMs(r.value) : std::nullopt;
}

Task<> AudioPlayer::dispose() {
  auto s = d;
  if (s->disposed) co_return;
  // Set before anything else, so that a second dispose() or a command issued by a state listener
  // returns early. The events are released next, so a late one cannot overwrite the disposed
  // state.
  s->disposed = true;
  s->events.release();
  s->state.set(PlayerState::disposed);
  const QVariantMap args = channelArgs("playerId", s->id);
  // Goes to the channel directly, because invokeAudio() already refuses a disposed player.
  co_await channel(kAudioChannel).invoke(QStringLiteral("dispose"), args);
}
