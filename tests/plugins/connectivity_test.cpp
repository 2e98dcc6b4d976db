/*
 * Checks how a network state becomes the list of connection kinds the connectivity plugin answers,
 * first through the mapping function alone and then through the plugin's channels. A fake source
 * stands in for the platform: a test sets a state, the source calls back, and the plugin decides
 * whether listeners hear of it. The plugin must exist before its channel is called or listened to.
 */
#include <gtest/gtest.h>

#include "connectivity/connectivity_plugin.h"
#include "plugin_test_support.h"

using namespace tavrin::plugins;
using plugin_test::call;
using Reach = NetworkState::Reach;
using Medium = NetworkState::Medium;

namespace {

TEST(Connectivity, KindsForEveryState) {
  struct Row {
    const char* name;
    std::optional<NetworkState> state;
    QStringList kinds;
  };
  // Reachability is decided before the medium: a disconnected state gives "none" even over wifi.
  // Whatever can't be told, be it the state, the reachability or the medium, gives "ethernet", so
  // doubt counts as connected.
  const std::vector<Row> rows = {
      {"platform cannot tell", std::nullopt, {"ethernet"}},
      {"reachability unknown", NetworkState{Reach::Unknown, Medium::WiFi}, {"ethernet"}},
      {"disconnected", NetworkState{Reach::Disconnected, Medium::WiFi}, {"none"}},
      {"online over wifi", NetworkState{Reach::Online, Medium::WiFi}, {"wifi"}},
      {"online over cellular", NetworkState{Reach::Online, Medium::Cellular}, {"mobile"}},
      {"local network over ethernet", NetworkState{Reach::Local, Medium::Ethernet}, {"ethernet"}},
      {"online, medium unknown", NetworkState{Reach::Online, Medium::Unknown}, {"ethernet"}},
      {"site over bluetooth", NetworkState{Reach::Site, Medium::Bluetooth}, {"bluetooth"}},
  };
  for (const Row& row : rows) EXPECT_EQ(connectionKinds(row.state), row.kinds) << row.name;
}

// The state is stored before the callback runs, so a plugin that asks current() from inside it
// gets the new value.
class FakeSource final : public ConnectivitySource {
 public:
  std::optional<NetworkState> current() const override { return state; }
  void set(std::optional<NetworkState> s) {
    state = s;
    // The callback is empty until somebody sets it, and calling an empty std::function would
    // throw.
    if (changed) changed();
  }
  std::optional<NetworkState> state;
};

TEST(Connectivity, NoBackendAnswersOnline) {
  ConnectivityPlugin plugin(nullptr);
  auto reply = call("connectivity", "check");
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_EQ(reply->value.toStringList(), QStringList{"ethernet"});
}

TEST(Connectivity, StreamCarriesChangesOnly) {
  auto source = std::make_unique<FakeSource>();
  // Ownership moves into the plugin below. This raw pointer stays usable only as long as the
  // plugin keeps the source.
  FakeSource* fake = source.get();
  fake->state = NetworkState{Reach::Disconnected, Medium::Unknown};
  ConnectivityPlugin plugin(std::move(source));
  EXPECT_EQ(call("connectivity", "check")->value.toStringList(), QStringList{"none"});

  QList<QStringList> seen;
  auto id = tavrin::ChannelRegistry::instance().listen(
      ConnectivityPlugin::kEventChannel, {},
      [&](const tavrin::EventMessage& m) { seen << m.value.toStringList(); });
  EXPECT_TRUE(seen.isEmpty()) << "no event on listening";

  fake->set(NetworkState{Reach::Disconnected, Medium::WiFi});  // same kinds: nothing
  fake->set(NetworkState{Reach::Online, Medium::WiFi});
  fake->set(NetworkState{Reach::Online, Medium::WiFi});
  fake->set(std::nullopt);
  // Four changes give two events, because kinds are compared and not states: none to none and wifi
  // to wifi are silent, and the lost state turns wifi into ethernet.
  EXPECT_EQ(seen, (QList<QStringList>{{"wifi"}, {"ethernet"}}));

  tavrin::ChannelRegistry::instance().cancel(id);
  // This would change ethernet to none, so only the cancelled listener keeps the count at 2.
  fake->set(NetworkState{Reach::Disconnected, Medium::Unknown});
  EXPECT_EQ(seen.size(), 2);
}

}  // namespace
