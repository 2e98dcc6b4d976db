#include "screen_info/screen_info_plugin.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString ScreenInfoPlugin::kChannel = QStringLiteral("screen_info");

QVariantMap describeScreen(const QScreen* s) {
  if (!s) return {};
  const QRect g = s->geometry();
  const QRect a = s->availableGeometry();
  return {
      {QStringLiteral("name"), s->name()},
      {QStringLiteral("primary"), s == QGuiApplication::primaryScreen()},
      {QStringLiteral("x"), g.x()},
      {QStringLiteral("y"), g.y()},
      {QStringLiteral("width"), g.width()},
      {QStringLiteral("height"), g.height()},
      {QStringLiteral("visibleX"), a.x()},
      {QStringLiteral("visibleY"), a.y()},
      {QStringLiteral("visibleWidth"), a.width()},
      {QStringLiteral("visibleHeight"), a.height()},
      {QStringLiteral("devicePixelRatio"), s->devicePixelRatio()},
      {QStringLiteral("dpi"), 96.0 * s->devicePixelRatio()},
      {QStringLiteral("refreshRate"), s->refreshRate()},
  };
}

ScreenInfoPlugin::ScreenInfoPlugin(QWidget* view, QObject* parent) : QObject(parent), view_(view) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant&, MethodResult result) {
        if (method == QLatin1String("getScreens")) {
          QVariantList list;
          for (const QScreen* s : QGuiApplication::screens()) list.append(describeScreen(s));
          result(ChannelReply::success(list));
        } else if (method == QLatin1String("getPrimaryScreen")) {
          result(ChannelReply::success(describeScreen(QGuiApplication::primaryScreen())));
        } else if (method == QLatin1String("getCurrentScreen")) {
          const QScreen* s = view_ ? view_->window()->screen() : nullptr;
          result(ChannelReply::success(describeScreen(s ? s : QGuiApplication::primaryScreen())));
        } else {
          result(ChannelReply::notImplemented());
        }
      });
}

ScreenInfoPlugin::~ScreenInfoPlugin() { ChannelRegistry::instance().setMethodHandler(kChannel, {}); }

}  // namespace tavrin::plugins
