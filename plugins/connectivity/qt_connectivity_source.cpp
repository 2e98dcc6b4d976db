/*
 * Reads the system's network state through QNetworkInformation and turns it into a NetworkState.
 * The constructor looks up the process-wide instance, loading a backend when there is none, and
 * forwards its reachability and medium signals to `changed`. These calls carry no state; `current`
 * reads it anew each time. Without a backend the object still exists, but gives no state and
 * reports no changes.
 */
#include <QtNetwork/QNetworkInformation>

#include "connectivity/connectivity_plugin.h"

namespace tavrin::plugins {

namespace {

class QtConnectivitySource final : public ConnectivitySource {
 public:
  QtConnectivitySource() {
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    info_ = QNetworkInformation::instance();
    if (!info_) return;
    // `changed` is looked up at each signal, so it may be set after construction and may stay
    // empty.
    auto notify = [this] {
      if (changed) changed();
    };
    // `context_` as receiver ends the connections when this object dies, since the instance lives
    // on and the lambda holds `this`.
    QObject::connect(info_, &QNetworkInformation::reachabilityChanged, &context_, notify);
    QObject::connect(info_, &QNetworkInformation::transportMediumChanged, &context_, notify);
  }

  std::optional<NetworkState> current() const override {
    if (!info_ || !info_->supports(QNetworkInformation::Feature::Reachability)) return std::nullopt;
    NetworkState s;
    switch (info_->reachability()) {
      case QNetworkInformation::Reachability::Unknown: s.reach = NetworkState::Reach::Unknown; break;
      case QNetworkInformation::Reachability::Disconnected: s.reach = NetworkState::Reach::Disconnected; break;
      case QNetworkInformation::Reachability::Local: s.reach = NetworkState::Reach::Local; break;
      case QNetworkInformation::Reachability::Site: s.reach = NetworkState::Reach::Site; break;
      case QNetworkInformation::Reachability::Online: s.reach = NetworkState::Reach::Online; break;
    }
    switch (info_->transportMedium()) {
      case QNetworkInformation::TransportMedium::Ethernet: s.medium = NetworkState::Medium::Ethernet; break;
      case QNetworkInformation::TransportMedium::WiFi: s.medium = NetworkState::Medium::WiFi; break;
      case QNetworkInformation::TransportMedium::Cellular: s.medium = NetworkState::Medium::Cellular; break;
      case QNetworkInformation::TransportMedium::Bluetooth: s.medium = NetworkState::Medium::Bluetooth; break;
      default: s.medium = NetworkState::Medium::Unknown; break;
    }
    return s;
  }

 private:
  QObject context_;
  QNetworkInformation* info_ = nullptr;
};

}  // namespace

std::unique_ptr<ConnectivitySource> makeQtConnectivitySource() {
  return std::make_unique<QtConnectivitySource>();
}

}  // namespace tavrin::plugins
