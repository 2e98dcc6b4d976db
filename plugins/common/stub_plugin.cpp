/*
 * Claims a list of channels while the object lives and answers their calls with the
 * not-implemented reply. The handlers capture nothing, so they do not depend on the object's
 * state.
 */
#include "common/stub_plugin.h"

#include "tavrin/channels.h"

namespace tavrin::plugins {

StubPlugin::StubPlugin(QStringList channels, QObject* parent)
    : QObject(parent), channels_(std::move(channels)) {
  for (const QString& channel : channels_)
    ChannelRegistry::instance().setMethodHandler(
        channel, [](const QString&, const QVariant&, MethodResult result) {
          result(ChannelReply::notImplemented());
        });
}

StubPlugin::~StubPlugin() {
  for (const QString& channel : channels_)
    ChannelRegistry::instance().setMethodHandler(channel, {});
}

}  // namespace tavrin::plugins
