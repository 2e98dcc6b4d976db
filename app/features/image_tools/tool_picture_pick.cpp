/*
 * Gets one picture from the user as JPEG bytes and uploads it. pickToolImage either opens the crop
 * sheet or compresses the whole picture, and both ways lead to checkAndUploadPicture. The outcome
 * holds a picture, or the uploadFailed mark, or neither when the pick was cancelled or stopped for
 * another reason.
 */
#include "app/features/image_tools/tool_picture_pick.h"

#include <QtGui/QImage>
#include <exception>
#include <memory>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/media/image_ops.h"
#include "app/media/permissions.h"
#include "app/media/picture_decode.h"
#include "app/state/canvas_tool_state.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/media/image_crop_sheet.h"

// Both arguments are taken by value, so the coroutine has its own copies to use after each wait.
Task<ToolPictureOutcome> checkAndUploadPicture(ToolPictureRules rules, QByteArray jpeg) {
  ToolPictureOutcome out;
  try {
    const std::optional<QImage> picture = co_await decodeUiImage(jpeg);
    if (!picture || picture->isNull()) {
      log(rules.logPrefix, " image error ", "undecodable picture");
      co_return out;
    }
    // Measured on the cropped or compressed JPEG, not on the file the user picked, so a large
    // photo cropped too tightly is still refused.
    const int w = picture->width(), h = picture->height();
    if (!fitsMinSide(QSize(w, h), rules.minImageSide)) {
      dismissBusyIndicator();
      showWarningDialog(minSideWarning(rules.minImageSide));
      co_return out;
    }
    SaveFileOptions options;
    options.name = QString::number(appClock().wallMs()) + QStringLiteral("_crop");
    options.extension = QStringLiteral("jpg");
    const QString path = saveFile(jpeg, options);
    if (path.isEmpty()) co_return out;
    log("图片大小: ", fileSizeMb(path), "Mb");
    const QString address = co_await uploadToolPicture(rules.moduleType, LocalFile::own(path));
    // An empty address stands for a failed upload as well as a refused check; uploadToolPicture
    // does not tell them apart.
    if (address.isEmpty()) {
      out.uploadFailed = true;
      co_return out;
    }
    PickedImage p;
    p.image = address;
    p.path = path;
    p.image_width = w;
    p.image_height = h;
    // Assigned last, so an exception on the way never leaves a half-filled picture in the outcome.
    out.picture = p;
  } catch (const std::exception& e) {
    log(rules.logPrefix, " image error ", QString::fromUtf8(e.what()));
    dismissBusyIndicator();
  }
  co_return out;
}

Task<ToolPictureOutcome> pickToolImage(ToolPictureRules rules) {
  const std::optional<LocalFile> file = co_await pickImage();
  if (!file) {
    dismissBusyIndicator();
    co_return ToolPictureOutcome();
  }
  // Shared with the crop action, which has no other way to hand its outcome back: its own result
  // is just a bool.
  auto kept = std::make_shared<ToolPictureOutcome>();
  if (!rules.cropRatios.isEmpty()) {
    dismissBusyIndicator();
    CropDoneAction done = [rules, kept](QString ratio, std::optional<QByteArray> bytes) -> Task<std::optional<bool>> {
      // The captures are copied before the first wait: the sheet may drop this action.
      const ToolPictureRules r = rules;
      const std::shared_ptr<ToolPictureOutcome> keep = kept;
      log("crop: ", ratio, ", cropFile ", bytes ? bytes->size() : 0);
      // Without bytes the outcome stays blank. The action answers true even after a refused
      // upload; the refusal travels in `keep`.
      if (bytes) *keep = co_await checkAndUploadPicture(r, *bytes);
      co_return true;
    };
    co_await showImageCropSheet(*file, std::move(done), pickAnotherImage, rules.cropRatios,
                                jpegSideLimitFor(rules.minImageSide));
  } else {
    const std::optional<QImage> picture = co_await decodeImageFile(file->path());
    std::optional<QByteArray> jpeg;
    // A failed decode or compression leaves `jpeg` empty, and then nothing is uploaded.
    if (picture && !picture->isNull()) jpeg = co_await compressImage(*picture, 90, jpegSideLimitFor(rules.minImageSide));
    if (jpeg) *kept = co_await checkAndUploadPicture(rules, *jpeg);
  }
  dismissBusyIndicator();
  co_return *kept;
}

ToolPictureRules canvasPictureRules(const CanvasToolState& state, QString moduleType, QString logPrefix) {
  ToolPictureRules rules;
  rules.moduleType = std::move(moduleType);
  rules.cropRatios = state.cropRatios;
  rules.minImageSide = state.minImageSide;
  rules.logPrefix = std::move(logPrefix);
  return rules;
}
