/*
 * Answers the file selector channel by showing QFileDialog without blocking. The handler turns a
 * call's arguments into a FileDialogRequest and gives it to `runner_`; the dialog's end comes back
 * through `done`, which answers the channel with the path, or null on cancel. qtFileDialogs builds
 * such a runner, and nameFiltersFor supplies the type filter when a file is opened.
 */
#include "file_selector/file_selector_plugin.h"

#include <QtCore/QVariant>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>

#include "common/method_args.h"
#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString FileSelectorPlugin::kChannel = QStringLiteral("file_selector");

// Extensions win over the type. {".png", "a*"} gives "Files (*.png)", because the dot is removed
// and an entry with other characters is dropped. If no entry is left, or the type has no list
// here, the result is empty and the dialog gets no filter.
QStringList nameFiltersFor(const QString& type, const QStringList& extensions) {
  auto filter = [](const QString& label, const QStringList& exts) {
    QStringList globs;
    for (const QString& e : exts) {
      QString clean = e;
      clean.remove(u'.');
      // Only plain extensions: a filter text is a pattern of its own.
      if (!clean.isEmpty() && std::all_of(clean.begin(), clean.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        globs << QStringLiteral("*.") + clean;
    }
    return globs.isEmpty() ? QString() : label + QStringLiteral(" (") + globs.join(u' ') + u')';
  };
  QString f;
  if (!extensions.isEmpty())
    f = filter(QStringLiteral("Files"), extensions);
  else if (type == QLatin1String("image"))
    f = filter(QStringLiteral("Images"), {"jpg", "jpeg", "png", "webp", "gif", "bmp", "heic"});
  else if (type == QLatin1String("video"))
    f = filter(QStringLiteral("Videos"), {"mp4", "mov", "m4v", "avi", "mkv", "webm", "3gp"});
  else if (type == QLatin1String("audio"))
    f = filter(QStringLiteral("Audio"), {"mp3", "wav", "m4a", "aac", "flac", "ogg", "opus"});
  return f.isEmpty() ? QStringList() : QStringList{f};
}

FileDialogRunner qtFileDialogs(QWidget* parent, bool nativeDialog) {
  // The runner may outlive the widget, so each run checks whether it still exists.
  QPointer<QWidget> owner = parent;
  return [owner, nativeDialog](const FileDialogRequest& request, FileDialogDone done) {
    auto* dialog = new QFileDialog(owner ? owner->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !nativeDialog);
    if (request.mode == FileDialogRequest::Mode::Save) {
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      if (!request.suggestedName.isEmpty()) dialog->selectFile(request.suggestedName);
    } else {
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
    if (!request.directory.isEmpty()) dialog->setDirectory(request.directory);
    if (!request.confirmText.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.confirmText);
    // Shared by the two handlers below, so whichever comes first answers and the other does
    // nothing.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, answered](int result) {
      if (std::exchange(*answered, true)) return;
      const QStringList files = dialog->selectedFiles();
      if (result == QDialog::Accepted && !files.isEmpty())
        done(files.first());
      else
        done(std::nullopt);
    });
    // Covers a dialog destroyed without finishing, for instance along with its parent window. It
    // touches no dialog member, as the dialog is already being destroyed; after a normal finish
    // the flag is set and nothing is sent.
    QObject::connect(dialog, &QObject::destroyed, [done, answered] {
      if (!std::exchange(*answered, true)) done(std::nullopt);
    });
    // Without an owner there is no single window to block, so the whole application is.
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
  };
}

FileSelectorPlugin::FileSelectorPlugin(FileDialogRunner runner, QObject* parent)
    : QObject(parent), runner_(std::move(runner)) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& rawArgs, MethodResult result) {
        const QVariantMap args = argMap(rawArgs);
        FileDialogRequest request;
        if (method == QLatin1String("openFile")) {
          request.mode = FileDialogRequest::Mode::Open;
          request.nameFilters = nameFiltersFor(argString(args, QStringLiteral("type")),
                                               args.value(QStringLiteral("extensions")).toStringList());
        } else if (method == QLatin1String("getSavePath")) {
          request.mode = FileDialogRequest::Mode::Save;
          request.suggestedName = argString(args, QStringLiteral("suggestedName"));
        } else {
          result(ChannelReply::notImplemented());
          return;
        }
        request.directory = argString(args, QStringLiteral("initialDirectory"));
        request.confirmText = argString(args, QStringLiteral("confirmButtonText"));
        // Calling an empty std::function would throw, so a missing runner becomes an error reply.
        if (!runner_) {
          result(ChannelReply::error(QStringLiteral("no_dialog"), QStringLiteral("no file dialog available")));
          return;
        }
        // The answer can come after this handler has returned, so the lambda keeps its own copy of
        // `result`.
        runner_(request, [result](std::optional<QString> path) {
          result(ChannelReply::success(path ? QVariant(*path) : QVariant()));
        });
      });
}

// The handler captures `this`, so it is replaced before the plugin is gone.
FileSelectorPlugin::~FileSelectorPlugin() { ChannelRegistry::instance().setMethodHandler(kChannel, {}); }

}  // namespace tavrin::plugins
