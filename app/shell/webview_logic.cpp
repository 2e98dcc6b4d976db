#include "app/shell/webview_logic.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include "app/backend/backend_settings.h"
#include "app/core/channel.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/router.h"

namespace {

// The address without its query and fragment, for the log: a query may carry a signature.
}  // namespace

bool WebViewLogic::isWebAddress(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString scheme = parsed.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}

void WebViewLogic::onInit() {
  // First, so that the page closes even when its arguments cannot be read. Owned by the
  // controller: a page the user closed earlier takes its timer with it, so the step never
  // closes some other page.
  appClock().after(kCloseDelayMs, lifetime(), [this] { closePage(); });

  const std::optional<QString> url = routeArg<QString>(QStringLiteral("url"));
  state.url = url ? *url : backendSettings().apiBase;
  if (const std::optional<QString> title = routeArg<QString>(QStringLiteral("title"))) {
    state.title = *title;
    state.ownTitle = false;
  }
  log("Webview Url ", addressForLog(state.url));

  launch();
  Logic::onInit();
}

void WebViewLogic::closePage() {
  Router* router = installedRouter();
  if (!router) return;
  if (routeId() != 0)
    router->removeRoute(routeId());
  else
    router->back();
}

Task<> WebViewLogic::launch() {
  auto self = guard();
  if (!isWebAddress(state.url)) {
    log("Webview refused ", addressForLog(state.url));
    co_return;
  }
  const QUrl parsed(state.url, QUrl::StrictMode);
  QVariantMap args;
  args.insert(QStringLiteral("url"), parsed.toString(QUrl::FullyEncoded));
  args.insert(QStringLiteral("mode"), QStringLiteral("platformDefault"));
  const ChannelResult result =
      co_await channel(QStringLiteral("url_launcher")).invoke(QStringLiteral("launch"), args);
  // No program taking the address is not reported: the page closes all the same.
  if (!result.ok) log("Webview launch failed ", result.error.code);
}
