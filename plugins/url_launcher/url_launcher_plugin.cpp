/*
 * Checks an address against a short list of schemes and hands it to an opener function. An invalid
 * QUrl stands for a refusal throughout, so "canLaunch" and "launch" rest on the same test in
 * launchableUrl().
 */
#include "url_launcher/url_launcher_plugin.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include "common/method_args.h"
#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString UrlLauncherPlugin::kChannel = QStringLiteral("url_launcher");

QUrl launchableUrl(const QString& text) {
  // Strict mode refuses malformed text, where Qt's default mode would try to repair it.
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return url.host().isEmpty() ? QUrl() : url;
  // A mail address sits in the path, as mailto has no host; a bare "mailto:" is refused.
  if (scheme == QLatin1String("mailto")) return url.path().isEmpty() ? QUrl() : url;
  return {};
}

UrlLauncherPlugin::UrlLauncherPlugin(Opener open, QObject* parent)
    : QObject(parent), open_(open ? std::move(open) : Opener(&QDesktopServices::openUrl)) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& args, MethodResult result) {
        // Without a "launch" or "canLaunch" method the parsed address goes unused.
        const QUrl url = launchableUrl(argString(argMap(args), QStringLiteral("url")));
        if (method == QLatin1String("canLaunch")) {
          result(ChannelReply::success(url.isValid()));
        } else if (method == QLatin1String("launch")) {
          // Every mode opens the system's handler: there is no in-app browser here.
          result(ChannelReply::success(url.isValid() && open_(url)));
        } else {
          result(ChannelReply::notImplemented());
        }
      });
}

UrlLauncherPlugin::~UrlLauncherPlugin() { ChannelRegistry::instance().setMethodHandler(kChannel, {}); }

}  // namespace tavrin::plugins
