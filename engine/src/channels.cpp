/*
 * Routes method calls and event streams between plugins and the application by channel name,
 * through one registry for the process. Handlers are called directly on the caller's thread, and
 * the tables carry no lock. A missing plugin handler first gives the loader a chance to register
 * one; a channel still unserved answers not_implemented. Each stream listener gets a sink, which
 * the handler writes to until the stream ends or is cancelled.
 */
#include "tavrin/channels.h"

#include <QtCore/QHash>
#include <QtCore/QMap>

namespace tavrin {

ChannelReply ChannelReply::success(QVariant v) {
  ChannelReply r;
  r.ok = true;
  r.value = std::move(v);
  return r;
}

ChannelReply ChannelReply::error(QString code, QString message) {
  ChannelReply r;
  r.errorCode = std::move(code);
  r.errorMessage = std::move(message);
  return r;
}

ChannelReply ChannelReply::notImplemented() {
  return error(QStringLiteral("not_implemented"), QStringLiteral("not implemented"));
}

namespace {

class Sink final : public EventSink {
 public:
  explicit Sink(std::function<void(const EventMessage&)> fn) : fn_(std::move(fn)) {}
  // Called through a copy: a listener may cancel itself from its own event.
  void success(const QVariant& value) override {
    if (auto fn = fn_) fn(EventMessage{EventMessage::Data, value, {}, {}});
  }
  void error(const QString& code, const QString& message) override {
    if (auto fn = fn_) fn(EventMessage{EventMessage::Error, {}, code, message});
  }
  // The listener is dropped before it hears the end, so a second end, or an event sent from inside
  // that call, goes nowhere. The registry's entry stays until cancel() or clear().
  void endOfStream() override {
    if (!fn_) return;
    auto fn = std::move(fn_);
    fn_ = nullptr;
    fn(EventMessage{EventMessage::End, {}, {}, {}});
  }
  bool isActive() const override { return bool(fn_); }
  void deactivate() { fn_ = nullptr; }

 private:
  std::function<void(const EventMessage&)> fn_;
};

struct Listener {
  QString channel;
  QVariant args;
  std::shared_ptr<Sink> sink;
};

}  // namespace

struct ChannelRegistry::Impl {
  QHash<QString, MethodHandler> methods;
  QHash<QString, MethodHandler> appHandlers;
  QHash<QString, StreamHandler> streams;
  QMap<ListenId, Listener> listeners;
  ListenId nextId = 1;
  std::function<void(const QString&)> loader;

  // The loader runs in place and may insert into `handlers`, so the channel has to be looked up
  // after this, not before.
  void loadIfMissing(const QHash<QString, MethodHandler>& handlers, const QString& channel) {
    if (loader && !handlers.contains(channel)) loader(channel);
  }
};

ChannelRegistry::ChannelRegistry() : d(std::make_unique<Impl>()) {}

ChannelRegistry& ChannelRegistry::instance() {
  static ChannelRegistry registry;
  return registry;
}

void ChannelRegistry::setMethodHandler(const QString& channel, MethodHandler handler) {
  if (handler)
    d->methods.insert(channel, std::move(handler));
  else
    d->methods.remove(channel);
}

bool ChannelRegistry::hasMethodHandler(const QString& channel) const {
  return d->methods.contains(channel);
}

namespace {

void callOnce(const QHash<QString, MethodHandler>& handlers, const QString& channel, const QString& method,
              const QVariant& args, MethodResult result) {
  auto it = handlers.constFind(channel);
  if (it == handlers.constEnd()) {
    if (result) result(ChannelReply::notImplemented());
    return;
  }
  // Copy: the handler may replace itself while it runs.
  MethodHandler handler = it.value();
  // Shared by all copies of the reply callback: if a handler answers success and then error, only
  // the success reaches the caller.
  auto answered = std::make_shared<bool>(false);
  handler(method, args, [answered, result = std::move(result)](ChannelReply reply) {
    if (*answered) return;  // a handler answers once
    *answered = true;
    if (result) result(std::move(reply));
  });
}

}  // namespace

void ChannelRegistry::invoke(const QString& channel, const QString& method, const QVariant& args,
                             MethodResult result) {
  d->loadIfMissing(d->methods, channel);
  callOnce(d->methods, channel, method, args, std::move(result));
}

void ChannelRegistry::setChannelLoader(std::function<void(const QString& channel)> loader) {
  d->loader = std::move(loader);
}

void ChannelRegistry::setAppHandler(const QString& channel, MethodHandler handler) {
  if (handler)
    d->appHandlers.insert(channel, std::move(handler));
  else
    d->appHandlers.remove(channel);
}

// No loader here: the application's handler must already be set, or the caller gets
// not_implemented.
void ChannelRegistry::invokeApp(const QString& channel, const QString& method, const QVariant& args,
                                MethodResult result) {
  callOnce(d->appHandlers, channel, method, args, std::move(result));
}

void ChannelRegistry::setStreamHandler(const QString& channel, StreamHandler handler) {
  if (handler.onListen)
    d->streams.insert(channel, std::move(handler));
  else
    d->streams.remove(channel);
}

bool ChannelRegistry::hasStreamHandler(const QString& channel) const {
  return d->streams.contains(channel);
}

ChannelRegistry::ListenId ChannelRegistry::listen(
    const QString& channel, const QVariant& args,
    std::function<void(const EventMessage&)> onEvent) {
  // An id is spent even when nothing serves the channel; cancelling it later finds no entry and
  // does nothing.
  const ListenId id = d->nextId++;
  if (d->loader && !d->streams.contains(channel)) d->loader(channel);
  auto it = d->streams.constFind(channel);
  if (it == d->streams.constEnd()) {
    if (onEvent)
      onEvent(EventMessage{EventMessage::Error, {}, QStringLiteral("not_implemented"),
                           QStringLiteral("not implemented")});
    return id;
  }
  auto sink = std::make_shared<Sink>(std::move(onEvent));
  d->listeners.insert(id, Listener{channel, args, sink});
  // A copy, since onListen may replace or remove this channel's handler while it runs.
  StreamHandler handler = it.value();
  handler.onListen(args, sink);
  return id;
}

void ChannelRegistry::cancel(ListenId id) {
  auto it = d->listeners.find(id);
  if (it == d->listeners.end()) return;
  Listener l = it.value();
  // The entry goes and the sink falls silent before onCancel: a nested cancel of the same id
  // returns early, and events the handler sends while stopping are dropped.
  d->listeners.erase(it);
  l.sink->deactivate();
  // Looked up by name again, so a handler set since listen() receives this cancel in place of the
  // earlier one.
  auto h = d->streams.constFind(l.channel);
  if (h != d->streams.constEnd() && h->onCancel) h->onCancel(l.args);
}

// Silences sinks that plugins may still hold, without calling onCancel. The loader and the id
// counter stay, so an old id does not come to name a later listener.
void ChannelRegistry::clear() {
  for (auto& l : d->listeners) l.sink->deactivate();
  d->listeners.clear();
  d->methods.clear();
  d->appHandlers.clear();
  d->streams.clear();
}

}  // namespace tavrin
