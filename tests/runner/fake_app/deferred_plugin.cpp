// A plugin library for the engine tests that the engine loads on first use: its method channel
// answers the registrar's name and how often the library was registered; its event channel
// sends one event to each listener.

#include <QtCore/QVariant>

#include "tavrin/channels.h"
#include "tavrin/plugin_registrar.h"

namespace {
int registrations = 0;
}

extern "C" __attribute__((visibility("default"))) void DeferredProbePluginRegisterWithRegistrar(
    TavrinPluginRegistrarRef ref) {
  ++registrations;
  const QString name = tavrin::PluginRegistrar::fromRef(ref)->name();
  tavrin::ChannelRegistry& registry = tavrin::ChannelRegistry::instance();
  registry.setMethodHandler(QStringLiteral("deferred_probe"),
                            [name](const QString&, const QVariant&, tavrin::MethodResult result) {
                              result(tavrin::ChannelReply::success(
                                  QVariantMap{{QStringLiteral("registrar"), name},
                                              {QStringLiteral("registrations"), registrations}}));
                            });
  tavrin::StreamHandler stream;
  stream.onListen = [](const QVariant&, std::shared_ptr<tavrin::EventSink> sink) {
    sink->success(QStringLiteral("listening"));
  };
  registry.setStreamHandler(QStringLiteral("deferred_probe/events"), stream);
}
