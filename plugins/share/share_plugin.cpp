/*
 * Answers the share channel through two replaceable functions, one that copies text and one that
 * reveals a file. The handler checks the arguments before it calls either, so a refused request
 * leaves the clipboard and the file manager alone. The handler holds a bare pointer to the plugin,
 * which is why the destructor takes it off the channel.
 */
#include "share/share_plugin.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

#include "common/method_args.h"
#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString SharePlugin::kChannel = QStringLiteral("share");

ShareDesktop systemShareDesktop() {
  return {[](const QString& text) {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
          },
          [](const QString& path) {
            // Only the folder of a file that exists, as a file: address, so nothing but the
            // file manager can open.
            return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
          }};
}

SharePlugin::SharePlugin(ShareDesktop desktop, QObject* parent)
    : QObject(parent), desktop_(std::move(desktop)) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& rawArgs, MethodResult result) {
        const QVariantMap args = argMap(rawArgs);
        if (method == QLatin1String("shareText")) {
          const QString text = argString(args, QStringLiteral("text"));
          if (text.isEmpty()) return result(ChannelReply::error(QStringLiteral("empty_text")));
          if (desktop_.copyText) desktop_.copyText(text);
          return result(ChannelReply::success());
        }
        if (method == QLatin1String("shareFile")) {
          const QFileInfo file(argString(args, QStringLiteral("path")));
          // isFile() is false for a folder as well as for a missing path, so sharing a folder also
          // answers file_not_found.
          if (file.filePath().isEmpty() || !file.isFile())
            return result(ChannelReply::error(QStringLiteral("file_not_found")));
          const QString path = file.absoluteFilePath();
          if (desktop_.copyText) desktop_.copyText(path);
          // The outcome of revealing is dropped: the call answers success even when no file
          // manager could be opened.
          if (desktop_.revealFile) desktop_.revealFile(path);
          return result(ChannelReply::success());
        }
        result(ChannelReply::notImplemented());
      });
}

SharePlugin::~SharePlugin() { ChannelRegistry::instance().setMethodHandler(kChannel, {}); }

}  // namespace tavrin::plugins
