// An application library for the engine tests: its entry point reports what it was given,
// whether a plugin's channel was already registered and whether the library was loaded on the
// entry point's thread, on the "fake_app" channel.

#include <QtCore/QVariant>

#include <thread>

#include "tavrin/channels.h"

namespace {
// The thread that loaded the library: its static initialisers run there.
const std::thread::id kLoadedOn = std::this_thread::get_id();
}  // namespace

extern "C" __attribute__((visibility("default"))) int TavrinAppMain(int argc, char** argv,
                                                                     void* view) {
  QVariantList args;
  for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
  tavrin::ChannelRegistry& registry = tavrin::ChannelRegistry::instance();
  const QVariantMap report{
      {QStringLiteral("args"), args},
      {QStringLiteral("argvTerminated"), argv[argc] == nullptr},
      {QStringLiteral("view"), QVariant::fromValue(reinterpret_cast<quintptr>(view))},
      {QStringLiteral("probeRegistered"), registry.hasMethodHandler(QStringLiteral("probe"))},
      {QStringLiteral("loadedOnEntryThread"), kLoadedOn == std::this_thread::get_id()},
  };
  registry.invoke(QStringLiteral("fake_app"), QStringLiteral("started"), report, {});
  return 0;
}
