/*
 * Shows at most one notice per result: silent cases leave first, then the code picks dialog or
 * toast.
 */
#include "app/shell/api_failure.h"

#include "app/backend/api_result.h"
#include "app/core/overlay_host.h"
#include "app/widgets/dialogs/warning_dialog.h"

void showApiFailure(const ApiResult& result) {
  if (result.success || result.message.isEmpty()) return;
  if (result.code == kWarningReplyCode) {
    showWarningDialog(result.message);
    return;
  }
  showToast(result.message);
}
