/*
 * Plays videos with QMediaPlayer, publishing their frames to a texture registry and their progress
 * to an event channel. The plugin checks the source in create(), registers a texture and makes one
 * VideoPlayerInstance under that texture's id; the same id later routes method calls, frames and
 * events. An instance loads its source, plays silently until a frame tells the size, rewinds and
 * reports "initialized". Commands that arrive earlier are remembered. VideoEventSinks, shared by
 * the plugin, its players and the stream handlers, holds events back until a listener is there.
 */
#include "video_player/video_player_plugin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <algorithm>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "common/method_args.h"
#include "tavrin/channels.h"
#include "tavrin/engine_host.h"
#include "tavrin/texture_registry.h"

namespace tavrin::plugins {

const QString VideoPlayerPlugin::kChannel = QStringLiteral("video_player");
const QString VideoPlayerPlugin::kEventChannel = QStringLiteral("video_player/events");

namespace {

// A player that never shows a frame (a broken stream) still reports itself ready.
constexpr int kFirstFrameLimitMs = 3000;

QVariantMap eventMap(const char* name, QVariantMap fields = {}) {
  fields.insert(QStringLiteral("event"), QString::fromLatin1(name));
  return fields;
}

std::optional<qint64> textureIdOf(const QVariantMap& args) {
  const auto n = argNumber(args, QStringLiteral("textureId"));
  if (!n) return std::nullopt;
  return qint64(*n);
}

bool isWebAddress(const QString& uri) {
  return uri.startsWith(QLatin1String("http://")) || uri.startsWith(QLatin1String("https://"));
}

// The player's own texts may quote the address, and a signed one must not reach a log.
QString withoutAddresses(QString text) {
  // Matches a scheme, "://" and everything up to the next white space, so the words around an
  // address stay readable.
  static const QRegularExpression address(QStringLiteral("\\b[a-zA-Z][a-zA-Z0-9+.-]*://\\S+"));
  return text.replace(address, QStringLiteral("<address>"));
}

}  // namespace

// Maps an asset name to a path under the assets folder, or gives nothing when the name would lead
// outside it. One leading "assets/" is dropped, so "assets/intro/a.mp4" and "intro/a.mp4" name the
// same file.
std::optional<QString> videoAssetPath(const QString& asset, const QString& assetsDir) {
  QString rest = asset;
  if (rest.startsWith(QLatin1String("assets/"))) rest = rest.mid(7);
  if (rest.isEmpty() || rest.startsWith(u'/') || rest.contains(u'\\')) return std::nullopt;
  // Whole path parts are compared: "a/../b.mp4" is refused, while "a..b.mp4" is an ordinary name.
  for (const QStringView part : QStringView(rest).split(u'/'))
    if (part == u"..") return std::nullopt;
  const QString root = QFileInfo(assetsDir).canonicalFilePath();
  // The canonical path is empty when the assets folder does not exist.
  if (root.isEmpty()) return std::nullopt;
  const QString path = QDir(root).filePath(rest);
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // Catches a symbolic link inside the folder that points out of it. The added slash matters: with
  // the root "/app/assets", a file in "/app/assets2" must not pass. A missing file has no
  // canonical path and is let through, to fail later when the player opens it.
  if (!canonical.isEmpty() && !canonical.startsWith(root + u'/')) return std::nullopt;
  return path;
}

// The name is the SHA-1 of the whole address, 40 hex digits, so two addresses that differ only in
// their query get different files. The suffix comes from the path alone and is kept when it is one
// to five ASCII letters or digits: "clip.MP4?x=1" ends in ".mp4", and a path without a suffix
// gives the bare digest.
QString videoCacheFileName(const QString& uri) {
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Sha1).toHex());
  const QString suffix = QFileInfo(QUrl(uri).path()).suffix().toLower();
  const bool plain = !suffix.isEmpty() && suffix.size() <= 5 &&
                     std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
  return plain ? digest + u'.' + suffix : digest;
}

// The listener of each player, and what it was sent before it listened.
class VideoEventSinks {
 public:
  void listen(qint64 id, std::shared_ptr<EventSink> sink) {
    Slot& slot = slots_[id];
    slot.sink = std::move(sink);
    // The queue is emptied before delivery, so what was waiting goes out once and in the order it
    // was sent.
    const auto pending = std::move(slot.pending);
    slot.pending.clear();
    for (const Pending& p : pending) deliver(slot, p);
  }
  void cancel(qint64 id) {
    auto it = slots_.find(id);
    // The slot itself stays, so later events are queued again for the next listener.
    if (it != slots_.end()) it->sink.reset();
  }
  void remove(qint64 id) {
    auto it = slots_.find(id);
    if (it == slots_.end()) return;
    // The listener is told that the stream has ended; events still queued are dropped with the
    // slot.
    if (it->sink && it->sink->isActive()) it->sink->endOfStream();
    slots_.erase(it);
  }
  void send(qint64 id, const QVariantMap& value) { push(id, Pending{value, {}, {}}); }
  // The code must not be empty, since deliver() takes an empty code for an ordinary event.
  void error(qint64 id, const QString& code, const QString& message) {
    push(id, Pending{{}, code, message});
  }

 private:
  struct Pending {
    QVariantMap value;
    QString code;  // not empty for an error
    QString message;
  };
  struct Slot {
    std::shared_ptr<EventSink> sink;
    QList<Pending> pending;
  };
  void push(qint64 id, Pending p) {
    // Makes the slot when there is none yet, which is how events sent before the app listens are
    // kept.
    Slot& slot = slots_[id];
    if (slot.sink && slot.sink->isActive())
      deliver(slot, p);
    else
      slot.pending.append(std::move(p));
  }
  static void deliver(Slot& slot, const Pending& p) {
    if (!slot.sink || !slot.sink->isActive()) return;
    if (p.code.isEmpty())
      slot.sink->success(p.value);
    else
      slot.sink->error(p.code, p.message);
  }
  QHash<qint64, Slot> slots_;
};

// Drives one player through loading, a silent preroll and normal use. LoadedMedia starts
// preroll(), the first frame or a time limit leads to finishPreroll(), and from then on ready() is
// true. Until that point play and seek requests are stored and position events are held back. A
// failure is final: fail() sends one error, and play() does nothing afterwards.
class VideoPlayerInstance : public QObject {
 public:
  VideoPlayerInstance(qint64 id, TextureRegistry& textures, std::shared_ptr<VideoEventSinks> sinks,
                      bool silent, QObject* parent)
      : QObject(parent), id_(id), sinks_(std::move(sinks)), silent_(silent) {
    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    audio_ = new QAudioOutput(this);
    audio_->setMuted(silent_);
    player_->setAudioOutput(audio_);
    player_->setVideoSink(sink_);

    // Frames become pictures on the CPU: Qt 6.4's converter otherwise makes an OpenGL context
    // of its own for them, which crashes where the address space is short (and buys nothing for
    // a raster window).
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    // Frames become pictures on the thread that delivers them; the registry is thread-safe.
    TextureRegistry* registry = &textures;
    // This runs directly on the delivering thread, so it captures the registry and the id and
    // leaves the members of the instance alone.
    connect(sink_, &QVideoSink::videoFrameChanged, sink_,
            [registry, id](const QVideoFrame& frame) {
              if (!frame.isValid() || frame.size().isEmpty()) return;
              // A frame whose memory cannot be mapped (the address space is short) is skipped:
              // Qt 6.4 converts it regardless and crashes.
              QVideoFrame mapped(frame);
              if (!mapped.map(QVideoFrame::ReadOnly)) return;
              mapped.unmap();
              const QImage image = frame.toImage();
              if (!image.isNull()) registry->publishFrame(id, image);
            },
            Qt::DirectConnection);
    // A second, queued connection brings frames to this object's thread for the preroll;
    // finishPreroll() removes it after use.
    firstFrame_ = connect(sink_, &QVideoSink::videoFrameChanged, this,
                          [this](const QVideoFrame& frame) { onFrame(frame); }, Qt::QueuedConnection);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus s) { onStatus(s); });
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error e, const QString& text) {
              if (e == QMediaPlayer::NoError) return;
              const char* kind = e == QMediaPlayer::FormatError    ? "format"
                                 : e == QMediaPlayer::NetworkError ? "network"
                                                                   : "resource";
              fail(text.isEmpty() ? QStringLiteral("playback failed") : text, kind);
            });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState) {
      // The preroll starts and pauses the player itself, and those changes must not look to the
      // app like its own play and pause.
      if (ready()) reportPlaying();
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
      if (ready()) sinks_->send(id_, eventMap("position", {{QStringLiteral("position"), position}}));
    });
  }

  ~VideoPlayerInstance() override {
    // The sink is disconnected first, so frames that arrive while the player stops are no longer
    // published.
    disconnect(sink_, nullptr, nullptr, nullptr);
    player_->stop();
  }

  void open(const QUrl& source) {
    source_ = source;
    player_->setSource(source);
  }

  // A web video that needs request headers: fetched with them into the cache, played from there.
  void download(QNetworkAccessManager* network, const QString& uri, const QVariantMap& headers,
                const QString& cacheDir) {
    const QString dir = cacheDir.isEmpty()
        ? QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("video_player"))
        : cacheDir;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(videoCacheFileName(uri));
    // The final name is given only after a complete download, so a file that is not empty can be
    // played without asking the network.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() > 0) {
      open(QUrl::fromLocalFile(path));
      return;
    }
    sinks_->send(id_, eventMap("bufferingStart"));
    // Data goes into a ".part" file beside the final one, so a download cut short is never taken
    // for a cached video.
    part_ = new QFile(path + QStringLiteral(".part"), this);
    if (!part_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      sinks_->send(id_, eventMap("bufferingEnd"));
      fail(QStringLiteral("cannot write the cache file"), "resource");
      return;
    }
    QNetworkRequest request{QUrl(uri)};
    for (auto it = headers.begin(); it != headers.end(); ++it)
      request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
    // Follows redirects, but not from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    // As a child of this object the reply goes away with it when the player is disposed of during
    // a download.
    reply->setParent(this);
    // Written as it arrives, so a long video is not gathered in memory first.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { part_->write(reply->readAll()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
      part_->write(reply->readAll());
      part_->close();
      // Stays 0 when no HTTP response came at all; the message then names the network error
      // instead of a status.
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const bool good = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
      // The reason without the address: a signed address must not reach a log.
      const QString why = status != 0 ? QStringLiteral("HTTP status ") + QString::number(status)
                                      : QStringLiteral("network error ") + QString::number(int(reply->error()));
      reply->deleteLater();
      sinks_->send(id_, eventMap("bufferingEnd"));
      if (!good) {
        part_->remove();
        fail(why, "network");
        return;
      }
      // QFile::rename() does not replace an existing file, so an empty one left at the final name
      // has to go first.
      QFile::remove(path);
      if (!part_->rename(path)) {
        part_->remove();
        fail(QStringLiteral("cannot store the cache file"), "resource");
        return;
      }
      open(QUrl::fromLocalFile(path));
    });
  }

  void play() {
    if (failed_) return;
    // The preroll controls playback until the video is ready, so the wish is stored and
    // finishPreroll() carries it out.
    if (!ready()) {
      playWhenReady_ = true;
      return;
    }
    player_->play();
  }
  void pause() {
    // Also cancels a play that is still waiting for the video to become ready.
    playWhenReady_ = false;
    if (ready()) player_->pause();
  }
  void seekTo(qint64 ms) {
    // Before the video is ready the latest seek replaces an earlier one, since the preroll rewinds
    // to 0 at its end and would undo a seek made now.
    if (ready())
      player_->setPosition(std::max<qint64>(0, ms));
    else
      pendingSeek_ = ms;
  }
  qint64 position() const { return ready() ? player_->position() : 0; }
  void setLooping(bool looping) { looping_ = looping; }
  void setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    // During the preroll the output stays at volume 0; the stored value is applied when it ends.
    if (!prerolling_) audio_->setVolume(float(volume_));
  }
  void setSpeed(double speed) {
    // Zero and negative speeds are ignored and the previous speed stays.
    if (speed > 0) player_->setPlaybackRate(speed);
  }

 private:
  bool ready() const { return initialized_ && !prerolling_; }

  void onStatus(QMediaPlayer::MediaStatus status) {
    switch (status) {
      case QMediaPlayer::LoadedMedia:
        // A later LoadedMedia must not start another preroll, which would silence and rewind a
        // video already in use.
        if (!initialized_ && !prerolling_) preroll();
        break;
      case QMediaPlayer::EndOfMedia:
        // A very short video can reach its end within the preroll; that is not an end the app
        // should hear of.
        if (!ready()) break;
        if (looping_) {
          player_->setPosition(0);
          player_->play();
        } else {
          // The full duration is sent as a last position, because the player's own updates may
          // stop a little short of it. "completed" follows it.
          sinks_->send(id_, eventMap("position", {{QStringLiteral("position"), player_->duration()}}));
          sinks_->send(id_, eventMap("completed"));
          reportPlaying();
        }
        break;
      case QMediaPlayer::InvalidMedia:
        fail(player_->errorString().isEmpty() ? QStringLiteral("the video cannot be played")
                                              : player_->errorString(),
             "format");
        break;
      default:
        break;
    }
  }

  // The size of a video is known only from its first frame: play it silently until one
  // arrives, then rest on the start.
  void preroll() {
    prerolling_ = true;
    // A source without a video track has no frame to wait for, so it becomes ready at once and
    // reports a size of 0 by 0.
    if (!player_->hasVideo()) {
      finishPreroll(QSize());
      return;
    }
    audio_->setVolume(0);
    player_->play();
    // Ends the wait with whatever size the sink knows. The flag check makes the timer do nothing
    // when a frame came in time or the player failed.
    QTimer::singleShot(kFirstFrameLimitMs, this, [this] {
      if (prerolling_) finishPreroll(sink_->videoSize());
    });
  }

  void onFrame(const QVideoFrame& frame) {
    if (!prerolling_ || !frame.isValid()) return;
    finishPreroll(frame.size());
  }

  void finishPreroll(QSize size) {
    // Pausing, rewinding and restoring the volume happen while ready() is still false, so signals
    // they raise at once are not passed on. The flags change next, which makes "initialized" the
    // first playback event the app gets.
    disconnect(firstFrame_);
    player_->pause();
    player_->setPosition(0);
    audio_->setVolume(float(volume_));
    size_ = size.isValid() ? size : QSize(0, 0);
    prerolling_ = false;
    initialized_ = true;
    sinks_->send(id_, eventMap("initialized", {{QStringLiteral("duration"), player_->duration()},
                                             {QStringLiteral("width"), size_.width()},
                                             {QStringLiteral("height"), size_.height()}}));
    reportPlaying();
    // The stored seek comes before the stored play, so playback begins at the place asked for.
    // Both are cleared as they are used.
    if (pendingSeek_) player_->setPosition(*std::exchange(pendingSeek_, std::nullopt));
    if (std::exchange(playWhenReady_, false)) player_->play();
  }

  void reportPlaying() {
    const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
    // Repeated states are dropped. The first call finds nothing reported yet and sends the state
    // whatever it is.
    if (reported_ && *reported_ == playing) return;
    reported_ = playing;
    sinks_->send(id_, eventMap("isPlayingStateUpdate", {{QStringLiteral("isPlaying"), playing}}));
  }

  // The error code carries the kind ("VideoError.format", ".resource", ".network"), so the
  // app can tell a video it cannot decode from one it cannot reach.
  void fail(const QString& message, const char* kind) {
    // One broken source can raise both an error signal and the InvalidMedia status; the first is
    // reported and the rest are ignored.
    if (failed_) return;
    failed_ = true;
    // Cleared so that the preroll timer or a frame still queued cannot declare a failed video
    // ready.
    prerolling_ = false;
    player_->stop();
    sinks_->error(id_, QStringLiteral("VideoError.") + QLatin1String(kind), withoutAddresses(message));
  }

  qint64 id_;
  std::shared_ptr<VideoEventSinks> sinks_;
  bool silent_;
  QMediaPlayer* player_;
  QVideoSink* sink_;
  QAudioOutput* audio_;
  QMetaObject::Connection firstFrame_;
  QPointer<QFile> part_;
  QUrl source_;
  QSize size_;
  // The volume the app asked for, kept apart from the output's own, which is 0 during the preroll.
  double volume_ = 1;
  bool looping_ = false;
  bool initialized_ = false;
  bool prerolling_ = false;
  bool failed_ = false;
  bool playWhenReady_ = false;
  std::optional<qint64> pendingSeek_;
  std::optional<bool> reported_;
};

VideoPlayerPlugin::VideoPlayerPlugin(TextureRegistry& textures, VideoPlayerOptions options,
                                     QObject* parent)
    : QObject(parent),
      textures_(textures),
      options_(options),
      sinks_(std::make_shared<VideoEventSinks>()),
      network_(new QNetworkAccessManager(this)) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& args, MethodResult result) {
        // The registry already lets a call be answered only once.
        handle(
            method, argMap(args),
            [result](QVariant v) { result(ChannelReply::success(std::move(v))); },
            [result](QString code, QString message) { result(ChannelReply::error(code, message)); });
      });
  StreamHandler events;
  // The stream handlers hold the shared sinks and not the plugin, so they do not depend on its
  // lifetime.
  events.onListen = [sinks = sinks_](const QVariant& args, std::shared_ptr<EventSink> sink) {
    if (const auto id = textureIdOf(argMap(args))) sinks->listen(*id, std::move(sink));
  };
  events.onCancel = [sinks = sinks_](const QVariant& args) {
    if (const auto id = textureIdOf(argMap(args))) sinks->cancel(*id);
  };
  ChannelRegistry::instance().setStreamHandler(kEventChannel, events);
}

VideoPlayerPlugin::~VideoPlayerPlugin() {
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
  ChannelRegistry::instance().setStreamHandler(kEventChannel, {});
  // keys() returns a copy, so players can be taken out of the table while the loop runs.
  for (qint64 id : players_.keys()) disposePlayer(id);
}

void VideoPlayerPlugin::disposePlayer(qint64 id) {
  VideoPlayerInstance* p = players_.take(id);
  if (!p) return;
  // The player goes first, as it still publishes frames and sends events. An event sent after the
  // slot was removed would create the slot again, with nobody to clear it.
  delete p;
  textures_.unregisterTexture(id);
  sinks_->remove(id);
}

void VideoPlayerPlugin::create(const QVariantMap& args, std::function<void(QVariant)> ok,
                               std::function<void(QString, QString)> fail) {
  const QString uri = argString(args, QStringLiteral("uri"));
  const QString asset = argString(args, QStringLiteral("asset"));
  const QString path = argString(args, QStringLiteral("path"));
  const QVariantMap headers = args.value(QStringLiteral("httpHeaders")).toMap();

  // The first source given wins, in the order address, asset, path. It is checked before a texture
  // is registered, so a refused call leaves nothing to release.
  QUrl source;
  bool fetchFirst = false;
  if (!uri.isEmpty()) {
    if (isWebAddress(uri)) {
      source = QUrl(uri);
      // QMediaPlayer takes an address without request headers, so a video that needs them is
      // downloaded first.
      fetchFirst = !headers.isEmpty();
    } else if (uri.startsWith(QLatin1String("file:"))) {
      source = QUrl(uri);
    }
    // An address of another scheme left the source empty, which is not valid, so it ends here too.
    if (!source.isValid() || (source.isLocalFile() && source.toLocalFile().isEmpty()))
      return fail(QStringLiteral("bad_source"), QStringLiteral("unsupported address"));
  } else if (!asset.isEmpty()) {
    const auto file = videoAssetPath(asset, assetsDirectory());
    if (!file) return fail(QStringLiteral("bad_source"), QStringLiteral("asset outside the assets folder"));
    source = QUrl::fromLocalFile(*file);
  } else if (!path.isEmpty()) {
    source = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  } else {
    return fail(QStringLiteral("bad_source"), QStringLiteral("no source"));
  }

  const qint64 id = textures_.registerTexture();
  auto* player = new VideoPlayerInstance(id, textures_, sinks_, options_.silent, this);
  players_.insert(id, player);
  if (fetchFirst)
    player->download(network_, uri, headers, argString(args, QStringLiteral("cacheDir")));
  else
    player->open(source);
  // Answered before the video has loaded; the outcome follows as an "initialized" event or an
  // error, held back until the app listens with this id.
  ok(QVariantMap{{QStringLiteral("textureId"), id}});
}

void VideoPlayerPlugin::handle(const QString& method, const QVariantMap& args,
                               std::function<void(QVariant)> ok,
                               std::function<void(QString, QString)> fail) {
  if (method == QLatin1String("init")) {
    // A repeated "init" drops the players of the previous one, so the app starts from none.
    for (qint64 id : players_.keys()) disposePlayer(id);
    return ok({});
  }
  if (method == QLatin1String("create")) return create(args, ok, fail);
  if (method == QLatin1String("setMixWithOthers")) return ok({});

  static const QStringList kPlayerMethods = {
      QStringLiteral("play"),       QStringLiteral("pause"),     QStringLiteral("seekTo"),
      QStringLiteral("position"),   QStringLiteral("setLooping"), QStringLiteral("setVolume"),
      QStringLiteral("setPlaybackSpeed"), QStringLiteral("dispose")};
  // The name is checked before the id, so an unknown method answers "not implemented" even when no
  // player is named.
  if (!kPlayerMethods.contains(method)) {
    ChannelReply r = ChannelReply::notImplemented();
    return fail(r.errorCode, r.errorMessage);
  }
  const auto id = textureIdOf(args);
  // A missing id and an id already disposed of both end as a null player and answer
  // "unknown_player".
  VideoPlayerInstance* player = id ? players_.value(*id) : nullptr;
  if (!player) return fail(QStringLiteral("unknown_player"), QStringLiteral("no such player"));

  if (method == QLatin1String("play")) {
    player->play();
  } else if (method == QLatin1String("pause")) {
    player->pause();
  } else if (method == QLatin1String("seekTo")) {
    player->seekTo(qint64(argNumber(args, QStringLiteral("position")).value_or(0)));
  } else if (method == QLatin1String("position")) {
    return ok(player->position());
  } else if (method == QLatin1String("setLooping")) {
    player->setLooping(argBool(args, QStringLiteral("looping"), false));
  } else if (method == QLatin1String("setVolume")) {
    player->setVolume(argNumber(args, QStringLiteral("volume")).value_or(1));
  } else if (method == QLatin1String("setPlaybackSpeed")) {
    player->setSpeed(argNumber(args, QStringLiteral("speed")).value_or(1));
  } else if (method == QLatin1String("dispose")) {
    disposePlayer(*id);
  }
  ok({});
}

}  // namespace tavrin::plugins
