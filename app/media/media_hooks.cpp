#include "app/media/media_hooks.h"

#include "app/core/log.h"

MediaHooks& mediaHooks() {
  static MediaHooks hooks;
  return hooks;
}

void resetMediaHooks() { mediaHooks() = MediaHooks{}; }

namespace mediahooks {

void showConfirmDialog(const ConfirmDialogRequest& request) {
  if (auto& f = mediaHooks().showConfirmDialog)
    f(request);
  else
    log("showConfirmDialog not registered ", request.title);
}

void showWarningDialog(const QString& message) {
  if (auto& f = mediaHooks().showWarningDialog)
    f(message);
  else
    log("showWarningDialog not registered ", message);
}

}  // namespace mediahooks
