/*
 * Overwrites three entries of the one MediaHooks object that mediaHooks() returns by reference, so
 * calling it again merely stores the same functions.
 */
#include "app/widgets/media/media_sheet_hooks.h"

#include "app/media/media_hooks.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "app/widgets/media/trim_sheet.h"

void installMediaSheetHooks() {
  MediaHooks& media = mediaHooks();
  media.showWarningDialog = [](const QString& message) { showWarningDialog(message); };
  media.showImageCropSheet = showImageCropSheet;
  media.showVideoTrimSheet = showVideoTrimSheet;
}
