/*
 * Answers calls on the audio channel by driving one QMediaPlayer wrapper per player id, and sends
 * each player's events to the listener of the same id. A call passes through handle, which checks
 * the id and the method, finds the player and usually answers at once; setSourceUrl is answered
 * later, when the media has loaded or failed. Players and stream handlers share one table of
 * listeners, so a listener may arrive before its player exists. Qt's status and error signals
 * become events in the wrapper, where a failed source counts as no source until another is set.
 */
#include "audioplayers/audio_players_plugin.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>
#include <algorithm>
#include <optional>

#include "common/method_args.h"
#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString AudioPlayersPlugin::kChannel = QStringLiteral("audioplayers");
const QString AudioPlayersPlugin::kEventChannel = QStringLiteral("audioplayers/events");

namespace {

const QString kAudioError = QStringLiteral("AudioError");

// An invalid value leaves the "value" key out, so a completion event carries its name alone.
QVariantMap eventMap(const char* name, QVariant value = {}) {
  QVariantMap m{{QStringLiteral("event"), QString::fromLatin1(name)}};
  if (value.isValid()) m.insert(QStringLiteral("value"), value);
  return m;
}

// The player's own texts may quote the address, and a signed one must not reach a log.
QString withoutAddresses(QString text) {
  // The match runs from the scheme to the next whitespace, so a signature in the query goes with
  // the rest.
  static const QRegularExpression address(QStringLiteral("\\b[a-zA-Z][a-zA-Z0-9+.-]*://\\S+"));
  return text.replace(address, QStringLiteral("<address>"));
}

}  // namespace

// The state listeners by player id.
class AudioEventSinks {
 public:
  // A second listener for the same id replaces the first.
  void listen(const QString& id, std::shared_ptr<EventSink> sink) { sinks_[id] = std::move(sink); }
  void cancel(const QString& id) { sinks_.remove(id); }
  void send(const QString& id, const QVariantMap& value) {
    if (EventSink* s = active(id)) s->success(value);
  }
  void error(const QString& id, const QString& message) {
    if (EventSink* s = active(id)) s->error(kAudioError, message);
  }
  // The stream is ended before its entry goes, since active looks the sink up in the table; later
  // events for this id are dropped until someone listens again.
  void end(const QString& id) {
    if (EventSink* s = active(id)) s->endOfStream();
    sinks_.remove(id);
  }

 private:
  // Null when nobody listens or the sink is no longer active, which makes the senders above drop
  // the event silently.
  EventSink* active(const QString& id) {
    auto it = sinks_.find(id);
    return it != sinks_.end() && *it && (*it)->isActive() ? it->get() : nullptr;
  }
  QHash<QString, std::shared_ptr<EventSink>> sinks_;
};

// One player with its audio output and the state last reported for it. At most one setSource call
// waits for its answer at a time, held in pending_.
class AudioPlayerInstance : public QObject {
 public:
  using Answer = std::function<void(QString error)>;  // empty: success

  AudioPlayerInstance(QString id, std::shared_ptr<AudioEventSinks> sinks, bool silent, QObject* parent)
      : QObject(parent), id_(std::move(id)), sinks_(std::move(sinks)) {
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    audio_->setMuted(silent);
    player_->setAudioOutput(audio_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus s) { onStatus(s); });
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error e, const QString& text) {
              if (e != QMediaPlayer::NoError)
                fail(text.isEmpty() ? QStringLiteral("playback failed") : text);
            });
    connect(player_, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState s) {
              // A stop the player makes by itself is the end of the media or an error, both
              // reported on their own.
              if (s == QMediaPlayer::PlayingState) report(QStringLiteral("playing"));
              else if (s == QMediaPlayer::PausedState && !stopping_) report(QStringLiteral("paused"));
            });
    // Position changes that follow a failure or the removal of the source are not passed on.
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
      if (hasSource()) sinks_->send(id_, eventMap("audio.onCurrentPosition", position));
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
      // A duration of 0 means it is not known yet, so it is held back.
      if (duration > 0) sinks_->send(id_, eventMap("audio.onDuration", duration));
    });
  }

  ~AudioPlayerInstance() override {
    // A caller still waiting for its source to load gets an error instead of no answer.
    answer(QStringLiteral("the player was disposed"));
    player_->stop();
  }

  // An earlier call still loading is answered with an error first, even if the new address is then
  // refused. A refused address leaves the player's current source in place.
  void setSource(const QString& url, bool isLocal, Answer done) {
    answer(QStringLiteral("another source was set"));
    QUrl source;
    // Addresses with these prefixes are taken as they are, whatever isLocal says; other text
    // counts as a file path and needs isLocal. A relative path is resolved against the working
    // directory.
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")) ||
        url.startsWith(QLatin1String("file:")))
      source = QUrl(url);
    else if (isLocal && !url.isEmpty())
      source = QUrl::fromLocalFile(QFileInfo(url).absoluteFilePath());
    if (!source.isValid() || source.isEmpty()) {
      done(QStringLiteral("unsupported source"));
      return;
    }
    pending_ = std::move(done);
    failed_ = false;
    // While this flag is set, a paused state passed through during the stop is not reported.
    stopping_ = true;
    player_->stop();
    stopping_ = false;
    player_->setSource(source);
    // Setting the source the player already holds may bring no status signal, so a loaded one is
    // answered here. If the signal did come during setSource, pending_ is empty by now and this
    // call does nothing.
    if (player_->mediaStatus() == QMediaPlayer::LoadedMedia) onStatus(QMediaPlayer::LoadedMedia);
  }

  // After a failure the QMediaPlayer still holds its address, so failed_ has to be checked too.
  bool hasSource() const { return !player_->source().isEmpty() && !failed_; }

  void resume() {
    if (!hasSource()) return;
    player_->play();
  }
  void pause() {
    if (!hasSource()) return;
    player_->pause();
  }
  // Sends position 0 itself rather than relying on the player's signal; the state event is skipped
  // if "stopped" was the last one reported.
  void stop() {
    stopping_ = true;
    player_->stop();
    stopping_ = false;
    if (hasSource()) sinks_->send(id_, eventMap("audio.onCurrentPosition", qint64(0)));
    report(QStringLiteral("stopped"));
  }
  // The stop comes first because its position event needs a source that is still set.
  void release() {
    stop();
    player_->setSource(QUrl());
  }
  // A negative target becomes 0, so -250 goes to the start. The position is sent here as well, so
  // the listener hears it before onSeekComplete.
  void seek(qint64 ms) {
    if (!hasSource()) return;
    player_->setPosition(std::max<qint64>(0, ms));
    sinks_->send(id_, eventMap("audio.onCurrentPosition", player_->position()));
    sinks_->send(id_, eventMap("audio.onSeekComplete"));
  }
  // Values outside 0 to 1 are clamped: 1.4 plays at 1.0.
  void setVolume(double v) { audio_->setVolume(float(std::clamp(v, 0.0, 1.0))); }
  // A rate of zero or below is ignored and the previous rate stays.
  void setRate(double r) {
    if (r > 0) player_->setPlaybackRate(r);
  }
  void setLooping(bool loop) { loop_ = loop; }
  std::optional<qint64> duration() const {
    return hasSource() && player_->duration() > 0 ? std::optional<qint64>(player_->duration()) : std::nullopt;
  }
  std::optional<qint64> position() const {
    return hasSource() ? std::optional<qint64>(player_->position()) : std::nullopt;
  }
  // The "disposed" event must go out before end, which removes the listener. The object itself is
  // deleted by the caller.
  void dispose() {
    stopping_ = true;
    player_->stop();
    report(QStringLiteral("disposed"));
    sinks_->end(id_);
  }

 private:
  void onStatus(QMediaPlayer::MediaStatus status) {
    switch (status) {
      case QMediaPlayer::LoadedMedia:
        // The loaded status can come again for the same source; with no answer pending it is
        // ignored, so onPrepared goes out once per setSource.
        if (pending_) {
          sinks_->send(id_, eventMap("audio.onPrepared", true));
          if (player_->duration() > 0) sinks_->send(id_, eventMap("audio.onDuration", player_->duration()));
          answer({});
        }
        break;
      case QMediaPlayer::EndOfMedia:
        // A looping player starts over without onComplete or a "completed" state.
        if (loop_) {
          player_->setPosition(0);
          player_->play();
          break;
        }
        // Puts the listener's position at the full length, for example 180000 for a three-minute
        // track, in case the last position signal came short of it.
        sinks_->send(id_, eventMap("audio.onCurrentPosition", player_->duration()));
        sinks_->send(id_, eventMap("audio.onComplete"));
        report(QStringLiteral("completed"));
        break;
      case QMediaPlayer::InvalidMedia:
        fail(player_->errorString().isEmpty() ? QStringLiteral("the source cannot be played")
                                              : player_->errorString());
        break;
      default:
        break;
    }
  }

  // One bad source can raise both errorOccurred and InvalidMedia; failed_ lets the first through
  // and drops the rest until setSource clears it.
  void fail(const QString& message) {
    if (failed_) return;
    failed_ = true;
    answer(withoutAddresses(message));
    sinks_->error(id_, withoutAddresses(message));
    report(QStringLiteral("stopped"));
  }

  void answer(const QString& error) {
    // pending_ is emptied before the call, so an answer runs once and may itself set another
    // source without its new callback being lost.
    if (Answer a = std::exchange(pending_, {})) a(error);
  }

  // Repeated states are dropped. As state_ starts as "stopped", stopping a fresh player sends no
  // state event.
  void report(const QString& state) {
    if (state == state_) return;
    state_ = state;
    sinks_->send(id_, eventMap("audio.onState", state));
  }

  QString id_;
  std::shared_ptr<AudioEventSinks> sinks_;
  QMediaPlayer* player_;
  QAudioOutput* audio_;
  Answer pending_;
  QString state_ = QStringLiteral("stopped");
  bool loop_ = false;
  bool failed_ = false;
  bool stopping_ = false;
};

AudioPlayersPlugin::AudioPlayersPlugin(AudioPlayerOptions options, QObject* parent)
    : QObject(parent), options_(options), sinks_(std::make_shared<AudioEventSinks>()) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& args, MethodResult result) {
        // The registry already lets a call be answered only once.
        handle(
            method, argMap(args),
            [result](QVariant v) { result(ChannelReply::success(std::move(v))); },
            [result](QString code, QString message) { result(ChannelReply::error(code, message)); });
      });
  StreamHandler events;
  // These handlers capture the shared listener table and not the plugin, so they stay valid on
  // their own.
  events.onListen = [sinks = sinks_](const QVariant& args, std::shared_ptr<EventSink> sink) {
    sinks->listen(argString(argMap(args), QStringLiteral("playerId")), std::move(sink));
  };
  events.onCancel = [sinks = sinks_](const QVariant& args) {
    sinks->cancel(argString(argMap(args), QStringLiteral("playerId")));
  };
  ChannelRegistry::instance().setStreamHandler(kEventChannel, events);
}

AudioPlayersPlugin::~AudioPlayersPlugin() {
  // The method handler captures this plugin, so it is removed before the players go. Deleting the
  // players here, while players_ and sinks_ still exist, also answers their pending calls.
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
  ChannelRegistry::instance().setStreamHandler(kEventChannel, {});
  qDeleteAll(players_);
}

// With create set, an existing player is returned unchanged, so a repeated "create" keeps its
// source and settings.
AudioPlayerInstance* AudioPlayersPlugin::player(const QString& id, bool create) {
  AudioPlayerInstance* p = players_.value(id);
  if (!p && create) {
    p = new AudioPlayerInstance(id, sinks_, options_.silent, this);
    players_.insert(id, p);
  }
  return p;
}

// Exactly one of ok and fail is called for a request, at once or, for setSourceUrl, when loading
// ends or is given up.
void AudioPlayersPlugin::handle(const QString& method, const QVariantMap& args,
                                std::function<void(QVariant)> ok,
                                std::function<void(QString, QString)> fail) {
  const QString id = argString(args, QStringLiteral("playerId"));
  if (id.isEmpty()) return fail(QStringLiteral("bad_args"), QStringLiteral("playerId is missing"));

  if (method == QLatin1String("create")) {
    player(id, true);
    return ok({});
  }
  if (method == QLatin1String("setSourceUrl")) {
    player(id, true)->setSource(argString(args, QStringLiteral("url")),
                                argBool(args, QStringLiteral("isLocal"), false),
                                [ok, fail](const QString& error) {
                                  if (error.isEmpty()) ok({});
                                  else fail(kAudioError, error);
                                });
    return;
  }
  static const QStringList kPlayerMethods = {
      QStringLiteral("resume"),         QStringLiteral("pause"),
      QStringLiteral("stop"),           QStringLiteral("release"),
      QStringLiteral("seek"),           QStringLiteral("setVolume"),
      QStringLiteral("setPlaybackRate"), QStringLiteral("setBalance"),
      QStringLiteral("setReleaseMode"), QStringLiteral("getDuration"),
      QStringLiteral("getCurrentPosition"), QStringLiteral("dispose")};
  // Checked before the player lookup, so an unknown method answers "not implemented" even for an
  // unknown id. setBalance is in the list but has no branch below, so it simply succeeds.
  if (!kPlayerMethods.contains(method)) {
    const ChannelReply r = ChannelReply::notImplemented();
    return fail(r.errorCode, r.errorMessage);
  }
  AudioPlayerInstance* p = player(id, false);
  if (!p) return fail(QStringLiteral("unknown_player"), QStringLiteral("no such player"));

  // A missing or non-numeric argument takes the fallback: seek without a position goes to 0.
  auto number = [&](const char* key, double fallback) {
    return argNumber(args, QString::fromLatin1(key)).value_or(fallback);
  };
  auto optional = [](std::optional<qint64> v) { return v ? QVariant(*v) : QVariant(); };
  if (method == QLatin1String("resume")) p->resume();
  else if (method == QLatin1String("pause")) p->pause();
  else if (method == QLatin1String("stop")) p->stop();
  else if (method == QLatin1String("release")) p->release();
  else if (method == QLatin1String("seek")) p->seek(qint64(number("position", 0)));
  else if (method == QLatin1String("setVolume")) p->setVolume(number("volume", 1));
  else if (method == QLatin1String("setPlaybackRate")) p->setRate(number("playbackRate", 1));
  else if (method == QLatin1String("setReleaseMode"))
    p->setLooping(argString(args, QStringLiteral("releaseMode")) == QLatin1String("loop"));
  else if (method == QLatin1String("getDuration")) return ok(optional(p->duration()));
  else if (method == QLatin1String("getCurrentPosition")) return ok(optional(p->position()));
  else if (method == QLatin1String("dispose")) {
    // Taken out of the table first, so a later "create" with this id makes a new player;
    // deleteLater puts the deletion off until control is back in the event loop.
    players_.remove(id);
    p->dispose();
    p->deleteLater();
  }
  ok({});
}

}  // namespace tavrin::plugins
