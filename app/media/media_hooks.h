#pragma once
// The dialogs the media flows open belong to the shell and the widgets: they register
// their functions here at start. Until then a call logs and returns; tests register fakes.
// Toasts and the busy indicator go through the back-end client's hooks (backend_hooks.h).

#include <QtCore/QString>
#include <functional>

// The arguments of the app's confirm dialog that the media flows use.
struct ConfirmDialogRequest {
  QString message;
  QString title;
  QString type;  // "confirm" adds the cancel button
  QString cancelText;
  std::function<void()> onCancel;
  QString confirmText;
  std::function<void()> onConfirm;
  bool buttonsRightToLeft = false;
  bool closeOthers = true;
};

struct MediaHooks {
  std::function<void(const ConfirmDialogRequest&)> showConfirmDialog;
  std::function<void(const QString& message)> showWarningDialog;
};

MediaHooks& mediaHooks();
void resetMediaHooks();

namespace mediahooks {
void showConfirmDialog(const ConfirmDialogRequest& request);
void showWarningDialog(const QString& message);
}  // namespace mediahooks
