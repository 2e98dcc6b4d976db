#pragma once
// Connection kinds ("wifi", "ethernet", "mobile", "bluetooth", "none") and a stream of
// their changes. Callers take the first kind that is not "none" as the connection.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {
class EventSink;
}

namespace tavrin::plugins {

struct NetworkState {
  enum class Reach { Unknown, Disconnected, Local, Site, Online } reach = Reach::Unknown;
  enum class Medium { Unknown, Ethernet, WiFi, Cellular, Bluetooth } medium = Medium::Unknown;
};

// Where the network state comes from; `changed` is called on every change it sees.
class ConnectivitySource {
 public:
  virtual ~ConnectivitySource() = default;
  // Nothing when the platform cannot tell.
  virtual std::optional<NetworkState> current() const = 0;
  std::function<void()> changed;
};

// The platform's network information (QNetworkInformation), when a backend loads.
std::unique_ptr<ConnectivitySource> makeQtConnectivitySource();

// What the channel answers for a state. When the platform cannot tell, the answer is
// "online over ethernet": a desktop without network information must not be held offline.
QStringList connectionKinds(const std::optional<NetworkState>& state);

class ConnectivityPlugin : public QObject {
 public:
  static const QString kChannel;       // "connectivity"
  static const QString kEventChannel;  // "connectivity/status"

  explicit ConnectivityPlugin(std::unique_ptr<ConnectivitySource> source,
                              QObject* parent = nullptr);
  ~ConnectivityPlugin() override;

 private:
  void onSourceChanged();

  std::unique_ptr<ConnectivitySource> source_;
  QStringList lastKinds_;
  std::vector<std::weak_ptr<EventSink>> sinks_;
};

}  // namespace tavrin::plugins
