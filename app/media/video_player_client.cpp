/*
 * Drives a native video player over a platform channel and mirrors its condition in one value that
 * listeners watch. Play, pause and seek change the value first and then go out, and events from
 * the plugin bring it up to date. What a controller knows lives in a shared State; coroutines hold
 * a pointer to it, so a call under way stays valid when the controller goes. Play, pause and seek
 * need a finished initialize(), while looping, volume and speed can be set earlier and are sent
 * once the player exists.
 */
#include "app/media/video_player_client.h"

#include <QtGui/QImage>
#include <algorithm>
#include <optional>

#include "app/core/channel.h"
#include "app/core/log.h"
#include "app/core/obs.h"
#include "app/media/local_file.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "tavrin/texture_registry.h"

namespace {

const QString kVideoChannel = QStringLiteral("video_player");
const QString kVideoEvents = QStringLiteral("video_player/events");

}  // namespace

double VideoPlayerValue::aspectRatio() const {
  if (size.width() <= 0 || size.height() <= 0) return 1;
  return double(size.width()) / size.height();
}

struct VideoPlayerController::State {
  VideoSourceKind kind = VideoSourceKind::file;
  QString source;
  QMap<QString, QString> headers;
  bool refused = false;
  VideoPlayerValue value;
  Listeners listeners;
  Lifetime events;
  qint64 textureId = 0;
  bool created = false;
  bool disposed = false;
  std::optional<Completer<bool>> ready;

  void notify() { listeners.notify(); }

  // Answers a waiting initialize() once: `ready` is emptied before it is completed, so a later
  // event or error finds nothing to complete.
  void settle(bool ok) {
    if (auto r = std::exchange(ready, std::nullopt)) r->complete(ok);
  }

  // The code VideoError.format gives the kind "format"; a code without the prefix gives an empty
  // kind. The fallback text is needed because hasError() tests the description, and an empty one
  // would hide the failure.
  void fail(const QString& message, const QString& code = {}) {
    const QString prefix = QStringLiteral("VideoError.");
    value.errorKind = code.startsWith(prefix) ? code.mid(prefix.size()) : QString();
    value.errorDescription = message.isEmpty() ? QStringLiteral("video error") : message;
    value.isPlaying = false;
    notify();
    settle(false);
  }

  void onEvent(const ChannelEvent& e) {
    if (disposed) return;
    if (e.kind == ChannelEvent::Error) {
      fail(e.error.message.isEmpty() ? e.error.code : e.error.message, e.error.code);
      return;
    }
    if (e.kind != ChannelEvent::Data) return;
    const QVariantMap m = e.value.toMap();
    const QString name = m.value(QStringLiteral("event")).toString();
    if (name == QLatin1String("initialized")) {
      value.initialized = true;
      value.durationMs = m.value(QStringLiteral("duration")).toLongLong();
      value.size = QSize(m.value(QStringLiteral("width")).toInt(), m.value(QStringLiteral("height")).toInt());
      notify();
      settle(true);
    } else if (name == QLatin1String("isPlayingStateUpdate")) {
      value.isPlaying = m.value(QStringLiteral("isPlaying")).toBool();
      notify();
    } else if (name == QLatin1String("position")) {
      value.positionMs = m.value(QStringLiteral("position")).toLongLong();
      notify();
    } else if (name == QLatin1String("completed")) {
      value.isCompleted = true;
      value.isPlaying = false;
      // The last position event may fall short of the end, so the position is set to the full
      // length.
      value.positionMs = value.durationMs;
      notify();
    } else if (name == QLatin1String("bufferingStart") || name == QLatin1String("bufferingEnd")) {
      value.isBuffering = name == QLatin1String("bufferingStart");
      notify();
    }
  }
};

namespace {

// Without a texture id there is no native player to address, so the call is dropped. `s` is taken
// by value to keep the State alive across the await. A failed call is logged and does not undo the
// value set by the caller.
Task<> invokeVideo(std::shared_ptr<VideoPlayerController::State> s, QString method, QVariantMap args = {}) {
  if (s->textureId == 0) co_return;
  args.insert(QStringLiteral("textureId"), s->textureId);
  const ChannelResult r = co_await channel(kVideoChannel).invoke(method, args);
  if (!r.ok) log("VideoPlayer ", method, " error ", r.error.code);
}

}  // namespace

VideoPlayerController::VideoPlayerController(std::shared_ptr<State> state) : d(std::move(state)) {}

VideoPlayerController::~VideoPlayerController() {
  // The task is not awaited; it holds its own pointer to the State and can finish after the
  // controller is gone.
  if (!d->disposed) dispose();
}

std::unique_ptr<VideoPlayerController> VideoPlayerController::network(const QString& url,
                                                                      QMap<QString, QString> headers) {
  auto s = std::make_shared<State>();
  s->kind = VideoSourceKind::network;
  s->source = url;
  s->headers = std::move(headers);
  // An unusable address is just noted here. initialize() reports it as an error, so the caller
  // still gets a controller to listen to.
  s->refused = !isWebAddress(url);
  return std::unique_ptr<VideoPlayerController>(new VideoPlayerController(std::move(s)));
}

std::unique_ptr<VideoPlayerController> VideoPlayerController::asset(const QString& path) {
  auto s = std::make_shared<State>();
  s->kind = VideoSourceKind::asset;
  s->source = path;
  s->refused = !path.startsWith(QLatin1String("assets/"));
  return std::unique_ptr<VideoPlayerController>(new VideoPlayerController(std::move(s)));
}

std::unique_ptr<VideoPlayerController> VideoPlayerController::file(const LocalFile& file) {
  auto s = std::make_shared<State>();
  s->kind = VideoSourceKind::file;
  s->source = file.path();
  s->refused = file.path().isEmpty();
  return std::unique_ptr<VideoPlayerController>(new VideoPlayerController(std::move(s)));
}

VideoSourceKind VideoPlayerController::kind() const { return d->kind; }
const QString& VideoPlayerController::dataSource() const { return d->source; }
const VideoPlayerValue& VideoPlayerController::value() const { return d->value; }
qint64 VideoPlayerController::textureId() const { return d->textureId; }
bool VideoPlayerController::isDisposed() const { return d->disposed; }
bool VideoPlayerController::isCreated() const { return d->created; }

void VideoPlayerController::onValue(Context owner, std::function<void()> fn) {
  d->listeners.add(owner, std::move(fn));
}

QImage VideoPlayerController::currentFrame() const {
  if (d->textureId == 0) return {};
  return tavrin::TextureRegistry::instance().latestFrame(d->textureId);
}

// A repeated call makes no second player: it returns the known result or waits for the one still
// pending.
Task<bool> VideoPlayerController::initialize() {
  auto s = d;
  if (s->disposed) co_return false;
  if (s->created) {
    if (s->value.initialized) co_return true;
    if (s->value.hasError() || !s->ready) co_return false;
    const bool ok = co_await s->ready->task();
    co_return ok;
  }
  // Set before the first await, so a call made meanwhile takes the branch above.
  s->created = true;
  if (s->refused) {
    s->fail(QStringLiteral("unsupported source"));
    co_return false;
  }
  QVariantMap args;
  switch (s->kind) {
    case VideoSourceKind::network: {
      args.insert(QStringLiteral("uri"), s->source);
      if (!s->headers.isEmpty()) {
        QVariantMap headers;
        for (auto it = s->headers.begin(); it != s->headers.end(); ++it) headers.insert(it.key(), it.value());
        args.insert(QStringLiteral("httpHeaders"), headers);
        args.insert(QStringLiteral("cacheDir"), imageCacheDir());
      }
      break;
    }
    case VideoSourceKind::asset:
      args.insert(QStringLiteral("asset"), s->source);
      break;
    case VideoSourceKind::file:
      args.insert(QStringLiteral("path"), s->source);
      break;
  }
  // A copy stays here because settle() empties s->ready, while the wait at the end still needs the
  // result.
  Completer<bool> ready;
  s->ready = ready;
  const ChannelResult r = co_await channel(kVideoChannel).invoke(QStringLiteral("create"), args);
  if (r.ok) s->textureId = r.value.toMap().value(QStringLiteral("textureId")).toLongLong();
  // dispose() had no texture id to send at that time, so the player just made is released here.
  if (s->disposed) {
    // Disposed while the player was being made: it goes at once.
    co_await invokeVideo(s, QStringLiteral("dispose"));
    co_return false;
  }
  if (!r.ok || s->textureId == 0) {
    s->fail(r.error.message.isEmpty() ? r.error.code : r.error.message);
    co_return false;
  }
  // A raw pointer, because the State owns the subscription: a shared one would form a cycle that
  // keeps the State alive. dispose() releases the subscription.
  State* raw = s.get();
  listenChannel(kVideoEvents, s->events, [raw](const ChannelEvent& e) { raw->onEvent(e); },
                channelArgs("textureId", s->textureId));
  // Settings made before the player existed were stored but not sent. Those that differ from the
  // defaults go out now.
  if (s->value.isLooping) invokeVideo(s, QStringLiteral("setLooping"), channelArgs("looping", true));
  if (s->value.volume != 1) invokeVideo(s, QStringLiteral("setVolume"), channelArgs("volume", s->value.volume));
  if (s->value.playbackSpeed != 1)
    invokeVideo(s, QStringLiteral("setPlaybackSpeed"), channelArgs("speed", s->value.playbackSpeed));
  if (s->value.initialized) co_return true;
  if (s->value.hasError()) co_return false;
  const bool ok = co_await ready.task();
  co_return ok;
}

// The value shows playing at once, ahead of the plugin's answer, and a later state event overrides
// it. A call before initialization is dropped, not kept for later.
Task<> VideoPlayerController::play() {
  auto s = d;
  if (s->disposed || !s->value.initialized) co_return;
  s->value.isPlaying = true;
  s->value.isCompleted = false;
  s->notify();
  co_await invokeVideo(s, QStringLiteral("play"));
}

Task<> VideoPlayerController::pause() {
  auto s = d;
  if (s->disposed || !s->value.initialized) co_return;
  s->value.isPlaying = false;
  s->notify();
  co_await invokeVideo(s, QStringLiteral("pause"));
}

Task<> VideoPlayerController::seekTo(qint64 positionMs) {
  auto s = d;
  if (s->disposed || !s->value.initialized) co_return;
  // With a length of 10000, 12000 becomes 10000 and -5 becomes 0. The inner max keeps the upper
  // bound from falling below 0, as std::clamp requires.
  const qint64 to = std::clamp<qint64>(positionMs, 0, std::max<qint64>(0, s->value.durationMs));
  s->value.positionMs = to;
  s->value.isCompleted = false;
  s->notify();
  co_await invokeVideo(s, QStringLiteral("seekTo"), channelArgs("position", to));
}

Task<> VideoPlayerController::setLooping(bool looping) {
  auto s = d;
  if (s->disposed) co_return;
  s->value.isLooping = looping;
  co_await invokeVideo(s, QStringLiteral("setLooping"), channelArgs("looping", looping));
}

Task<> VideoPlayerController::setVolume(double volume) {
  auto s = d;
  if (s->disposed) co_return;
  s->value.volume = std::clamp(volume, 0.0, 1.0);
  co_await invokeVideo(s, QStringLiteral("setVolume"), channelArgs("volume", s->value.volume));
}

Task<> VideoPlayerController::setPlaybackSpeed(double speed) {
  auto s = d;
  // Zero or less is ignored and the old speed stays; pause() is the way to stop.
  if (s->disposed || speed <= 0) co_return;
  s->value.playbackSpeed = speed;
  co_await invokeVideo(s, QStringLiteral("setPlaybackSpeed"), channelArgs("speed", speed));
}

// The flag goes first so that later commands and events are ignored; then a waiting initialize()
// gets false. While creation is pending the last call does nothing, and initialize() releases the
// player when it arrives.
Task<> VideoPlayerController::dispose() {
  auto s = d;
  if (s->disposed) co_return;
  s->disposed = true;
  s->events.release();
  s->settle(false);
  co_await invokeVideo(s, QStringLiteral("dispose"));
}
