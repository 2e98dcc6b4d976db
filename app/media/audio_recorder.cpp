/*
 * Turns recorder operations into method calls on the "record" plugin channel, with this recorder's
 * id in the arguments so that the plugin knows which one is meant. start() passes the channel's
 * result on whole, while the other calls reduce it to a flag or a file path. State changes arrive
 * through a channel listener and levels are polled by a clock timer, both tied to an owner's
 * lifetime.
 */
#include "app/media/audio_recorder.h"

#include <QtCore/QVariantMap>
#include <memory>

#include "app/core/clock.h"

namespace {

const QString kChannel = QStringLiteral("record");

QVariantMap startArgs(const QVariantMap& base, const RecordConfig& c, const QString& path) {
  QVariantMap m = base;
  m.insert(QStringLiteral("path"), path);
  m.insert(QStringLiteral("encoder"), c.encoder);
  m.insert(QStringLiteral("bitRate"), c.bitRate);
  m.insert(QStringLiteral("sampleRate"), c.sampleRate);
  m.insert(QStringLiteral("numChannels"), c.numChannels);
  // Left out rather than sent empty, so that the plugin uses its default input.
  if (!c.device.isEmpty()) m.insert(QStringLiteral("device"), c.device);
  return m;
}

QVariantMap withEncoder(QVariantMap m, const QString& encoder) {
  m.insert(QStringLiteral("encoder"), encoder);
  return m;
}

Task<bool> okOf(QString method, QVariantMap args) {
  const ChannelResult r = co_await channel(kChannel).invoke(method, args);
  co_return r.ok;
}

}  // namespace

AudioRecorder::AudioRecorder() {
  // Ids count up through the run, recorder-1, recorder-2 and so on, so a destroyed recorder's id
  // is not handed to a later one.
  static quint64 next = 1;
  id_ = QStringLiteral("recorder-%1").arg(next++);
}

AudioRecorder::~AudioRecorder() {
  Task<ChannelResult> dispose = channel(kChannel).invoke(QStringLiteral("dispose"), args());
  (void)dispose;  // started; nobody waits for it
}

QVariantMap AudioRecorder::args() const { return {{QStringLiteral("recorderId"), id_}}; }

Task<bool> AudioRecorder::hasPermission() const {
  const ChannelResult r = co_await channel(kChannel).invoke(QStringLiteral("hasPermission"), args());
  co_return r.ok && r.value.toBool();
}

Task<bool> AudioRecorder::isEncoderSupported(QString encoder) const {
  const ChannelResult r =
      co_await channel(kChannel).invoke(QStringLiteral("isEncoderSupported"), withEncoder(args(), encoder));
  co_return r.ok && r.value.toBool();
}

Task<ChannelResult> AudioRecorder::start(RecordConfig config, QString path) {
  const ChannelResult r = co_await channel(kChannel).invoke(QStringLiteral("start"), startArgs(args(), config, path));
  co_return r;
}

Task<std::optional<QString>> AudioRecorder::stop() {
  const ChannelResult r = co_await channel(kChannel).invoke(QStringLiteral("stop"), args());
  // A failed call, a null value and an empty path all read as no recording.
  if (!r.ok || r.value.isNull() || r.value.toString().isEmpty()) co_return std::nullopt;
  co_return r.value.toString();
}

Task<bool> AudioRecorder::cancel() { return okOf(QStringLiteral("cancel"), args()); }
Task<bool> AudioRecorder::pause() { return okOf(QStringLiteral("pause"), args()); }
Task<bool> AudioRecorder::resume() { return okOf(QStringLiteral("resume"), args()); }

void AudioRecorder::onState(Context owner, std::function<void(const QString&)> fn) {
  listenChannel(
      QStringLiteral("record/state"), owner,
      [fn = std::move(fn)](const ChannelEvent& e) {
        // Other event kinds are dropped; a data event without a state passes an empty string on.
        if (e.kind == ChannelEvent::Data) fn(e.value.toMap().value(QStringLiteral("state")).toString());
      },
      args());
}

void AudioRecorder::onAmplitude(Context owner, int intervalMs, std::function<void(double, double)> fn) {
  const QVariantMap a = args();
  auto callback = std::make_shared<std::function<void(double, double)>>(std::move(fn));
  std::weak_ptr<std::function<void(double, double)>> weak = callback;
  // Ending the owner empties the function, so an answer still on its way finds nothing to call;
  // the timer holds only a weak reference.
  owner.lifetime().add([callback]() mutable { *callback = nullptr; });
  appClock().every(intervalMs, owner, [a, weak] {
    // The data goes in as parameters because a coroutine keeps copies of those, whereas captures
    // would stay in the timer's closure, which may be gone before the answer comes.
    [](QVariantMap a, std::weak_ptr<std::function<void(double, double)>> weak) -> Task<> {
      const ChannelResult r = co_await channel(kChannel).invoke(QStringLiteral("getAmplitude"), a);
      auto fn = weak.lock();
      if (!r.ok || !fn || !*fn) co_return;
      const QVariantMap m = r.value.toMap();
      (*fn)(m.value(QStringLiteral("current")).toDouble(), m.value(QStringLiteral("max")).toDouble());
    }(a, weak);
  });
}
