/*
 * Reports the kind of network connection, on request through "check" and as a stream of changes.
 * The source calls onSourceChanged, which turns its state into a list of kinds, compares that with
 * the last list and sends it to the active listeners if it differs. Without a source, "check"
 * still answers and the stream stays silent.
 */
#include "connectivity/connectivity_plugin.h"

#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString ConnectivityPlugin::kChannel = QStringLiteral("connectivity");
const QString ConnectivityPlugin::kEventChannel = QStringLiteral("connectivity/status");

QStringList connectionKinds(const std::optional<NetworkState>& state) {
  using Reach = NetworkState::Reach;
  using Medium = NetworkState::Medium;
  // An unknown state counts as connected: "none" is given for a definite disconnection alone.
  if (!state || state->reach == Reach::Unknown) return {QStringLiteral("ethernet")};
  if (state->reach == Reach::Disconnected) return {QStringLiteral("none")};
  switch (state->medium) {
    case Medium::WiFi: return {QStringLiteral("wifi")};
    case Medium::Cellular: return {QStringLiteral("mobile")};
    case Medium::Bluetooth: return {QStringLiteral("bluetooth")};
    case Medium::Ethernet:
    case Medium::Unknown: break;
  }
  return {QStringLiteral("ethernet")};
}

ConnectivityPlugin::ConnectivityPlugin(std::unique_ptr<ConnectivitySource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
  // Recorded at the start so that a first signal with the same kinds sends nothing.
  lastKinds_ = connectionKinds(source_ ? source_->current() : std::nullopt);
  if (source_) source_->changed = [this] { onSourceChanged(); };

  auto& channels = ChannelRegistry::instance();
  channels.setMethodHandler(kChannel, [this](const QString& method, const QVariant&,
                                             MethodResult result) {
    if (method == QLatin1String("check"))
      result(ChannelReply::success(connectionKinds(source_ ? source_->current() : std::nullopt)));
    else
      result(ChannelReply::notImplemented());
  });
  StreamHandler stream;
  // A stream of changes only: the current kinds come from "check".
  stream.onListen = [this](const QVariant&, std::shared_ptr<EventSink> sink) {
    // Held weakly, so the plugin does not keep a listener's sink alive.
    sinks_.push_back(sink);
  };
  stream.onCancel = [this](const QVariant&) {
    // Drops whichever sinks are gone or inactive, without looking at the call's arguments.
    std::erase_if(sinks_, [](const std::weak_ptr<EventSink>& s) {
      auto sink = s.lock();
      return !sink || !sink->isActive();
    });
  };
  channels.setStreamHandler(kEventChannel, std::move(stream));
}

ConnectivityPlugin::~ConnectivityPlugin() {
  // The callback captures this plugin, so it is cleared before the plugin goes.
  if (source_) source_->changed = nullptr;
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
  ChannelRegistry::instance().setStreamHandler(kEventChannel, {});
}

void ConnectivityPlugin::onSourceChanged() {
  const QStringList kinds = connectionKinds(source_->current());
  if (kinds == lastKinds_) return;  // reachability and medium signals often come in pairs
  lastKinds_ = kinds;
  // Iterates over a copy, since a listener's reaction could add or remove sinks during the loop.
  auto sinks = sinks_;
  for (auto& s : sinks)
    if (auto sink = s.lock(); sink && sink->isActive()) sink->success(kinds);
}

}  // namespace tavrin::plugins
