// An application library for the engine tests: its entry point reports what it was given, and
// whether a plugin's channel was already registered, on the "fake_app" channel.

#include <QtCore/QVariant>

#include "tavrin/channels.h"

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
  };
  registry.invoke(QStringLiteral("fake_app"), QStringLiteral("started"), report, {});
  return 0;
}
