#pragma once
// The file selector of the desktop: open one file and save-as, through QFileDialog. A picture
// "from the camera" is picked through the same open dialog. The dialogs run window-modal
// without blocking: the call answers when the user has chosen or cancelled.
//
// Channel "file_selector":
//   openFile {type: "image"|"video"|"audio"|"any", extensions: [..], initialDirectory,
//             confirmButtonText, source}            -> path or null (cancelled)
//   getSavePath {suggestedName, initialDirectory, confirmButtonText} -> path or null

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace tavrin::plugins {

struct FileDialogRequest {
  enum class Mode { Open, Save } mode = Mode::Open;
  QStringList nameFilters;  // "图片 (*.png *.jpg)"; empty: all files
  QString directory;        // empty: the dialog's own choice
  QString suggestedName;    // save only
  QString confirmText;
};

using FileDialogDone = std::function<void(std::optional<QString> path)>;
// Shows a dialog for the request and calls `done` once, with the path or nothing.
using FileDialogRunner = std::function<void(const FileDialogRequest&, FileDialogDone done)>;

// QFileDialog over `parent`'s window; `nativeDialog` false forces Qt's own dialog.
FileDialogRunner qtFileDialogs(QWidget* parent, bool nativeDialog = true);

// The name filter of a file type ("image", "video", "audio") or of an extension list.
QStringList nameFiltersFor(const QString& type, const QStringList& extensions);

class FileSelectorPlugin : public QObject {
 public:
  static const QString kChannel;  // "file_selector"
  explicit FileSelectorPlugin(FileDialogRunner runner, QObject* parent = nullptr);
  ~FileSelectorPlugin() override;

 private:
  FileDialogRunner runner_;
};

}  // namespace tavrin::plugins
