#pragma once
// Sharing on the desktop, which has no share sheet: the text, or the file's path, goes to the
// clipboard and a file is revealed in the file manager. The answer is success once copied;
// a missing file or an empty text answers an error (the app stays silent then).
//
// Channel "share":
//   shareText {text, origin {x, y, width, height}}  -> null
//   shareFile {path, origin}                       -> null; error "file_not_found"

#include <QtCore/QObject>
#include <functional>

namespace tavrin::plugins {

struct ShareDesktop {
  std::function<void(const QString& text)> copyText;
  // Opens the file manager at the file's folder; false when nothing could be opened.
  std::function<bool(const QString& path)> revealFile;
};

// The clipboard of the application and the desktop's file manager.
ShareDesktop systemShareDesktop();

class SharePlugin : public QObject {
 public:
  static const QString kChannel;  // "share"
  explicit SharePlugin(ShareDesktop desktop = systemShareDesktop(), QObject* parent = nullptr);
  ~SharePlugin() override;

 private:
  ShareDesktop desktop_;
};

}  // namespace tavrin::plugins
