#include "app/shell/webview_logic.h"

#include "app/backend/backend_settings.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/shell/external_link.h"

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
  // Nothing taking the address is not reported: the page closes all the same.
  co_await openExternalLink(state.url, QStringLiteral("Webview"));
}
