#pragma once
// Opens web and mail addresses with the system's handler. Only http, https (with a host)
// and mailto are opened: texts reach this channel from the back end and from links, and a
// file:, custom-scheme or script address must never start a local program.

#include <QtCore/QObject>
#include <functional>

class QUrl;

namespace tavrin::plugins {

// The address when it may be opened, else an invalid QUrl.
QUrl launchableUrl(const QString& text);

class UrlLauncherPlugin : public QObject {
 public:
  static const QString kChannel;  // "url_launcher"
  using Opener = std::function<bool(const QUrl&)>;

  // `open` hands an allowed address to the system (QDesktopServices::openUrl by default).
  explicit UrlLauncherPlugin(Opener open = {}, QObject* parent = nullptr);
  ~UrlLauncherPlugin() override;

 private:
  Opener open_;
};

}  // namespace tavrin::plugins
