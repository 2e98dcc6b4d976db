/*
 * Adapts the callback-based native channel registry to awaitable calls and to listeners tied to an
 * owner. A method call gives the registry a callback that completes the awaited task; a stream
 * subscription converts each message to the app's event type and leaves a cancel step in the
 * owner's lifetime. Error fields are copied on success too, so `ok` or `kind` decides the outcome.
 */
#include "app/core/channel.h"

#include "tavrin/channels.h"

QVariantMap channelArgs(const char* key, const QVariant& value) {
  return QVariantMap{{QString::fromLatin1(key), value}};
}
QVariantMap channelArgs(const char* k1, const QVariant& v1, const char* k2, const QVariant& v2) {
  return QVariantMap{{QString::fromLatin1(k1), v1}, {QString::fromLatin1(k2), v2}};
}

Task<ChannelResult> MethodChannel::invoke(const QString& method, const QVariant& args) const {
  // The reply completes a captured copy, so copies must share one state for the returned task to
  // finish.
  Completer<ChannelResult> done;
  tavrin::ChannelRegistry::instance().invoke(
      name_, method, args, [done](tavrin::ChannelReply reply) mutable {
        ChannelResult r;
        r.ok = reply.ok;
        r.value = std::move(reply.value);
        r.error = ChannelError{reply.errorCode, reply.errorMessage};
        done.complete(std::move(r));
      });
  return done.task();
}

void listenChannel(const QString& name, Context owner, std::function<void(const ChannelEvent&)> fn,
                   const QVariant& args) {
  auto& registry = tavrin::ChannelRegistry::instance();
  const auto id = registry.listen(name, args, [fn = std::move(fn)](const tavrin::EventMessage& m) {
    ChannelEvent e;
    // Any kind other than Data or Error is reported as End.
    e.kind = m.kind == tavrin::EventMessage::Data    ? ChannelEvent::Data
             : m.kind == tavrin::EventMessage::Error ? ChannelEvent::Error
                                                     : ChannelEvent::End;
    e.value = m.value;
    e.error = ChannelError{m.errorCode, m.errorMessage};
    fn(e);
  });
  owner.lifetime().add([id] { tavrin::ChannelRegistry::instance().cancel(id); });
}
