#pragma once
// A registrar without a runner, and a blocking call helper over the engine's channel registry.

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <cstdlib>
#include <ostream>
#include <optional>

#include "tavrin/channels.h"
#include "tavrin/plugin_registrar.h"

// Readable failure messages for Qt texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace plugin_test {

// A top-level window holding the view, as the runner's window holds the engine's view.
class FakeRegistrar final : public tavrin::PluginRegistrar {
 public:
  FakeRegistrar() : view_(new QWidget(&window)) {}
  QWidget* view() const override { return view_; }
  tavrin::TextureRegistry& textures() const override { std::abort(); }
  QString name() const override { return QStringLiteral("fake"); }

  QWidget window;

 private:
  QWidget* view_;
};

// Invokes a method and runs the event loop until it answers (or `limitMs` passes).
inline std::optional<tavrin::ChannelReply> call(const QString& channel, const QString& method,
                                                const QVariant& args = {}, int limitMs = 3000) {
  std::optional<tavrin::ChannelReply> reply;
  QEventLoop loop;
  tavrin::ChannelRegistry::instance().invoke(channel, method, args, [&](tavrin::ChannelReply r) {
    reply = std::move(r);
    loop.quit();
  });
  if (!reply) {
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return reply;
}

// Lets queued window-system events arrive.
inline void settle(int ms = 20) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace plugin_test
