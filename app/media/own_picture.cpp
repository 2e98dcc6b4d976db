/*
 * Takes a user's own picture from the pick to an uploaded address. start picks a file and
 * onPicturePicked either opens the crop sheet, whose answer arrives in onCropped, or compresses
 * the whole picture. Both ways meet in acceptPicture, which checks the picture, writes it to a
 * file and hands it to the page. Uploading is a separate step that works from that file. What
 * differs between pages sits in a table row, copied into the settings that the steps pass along by
 * value.
 */
#include "app/media/own_picture.h"

#include <QtGui/QImage>
#include <exception>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/media/image_ops.h"
#include "app/media/media_cache.h"
#include "app/media/media_hooks.h"
#include "app/media/picture_decode.h"
#include "app/media/temp_folder.h"
#include "app/state/presign_params.h"

namespace {

// Rows are filled by position, so a new or moved field must be changed in every row; two swapped
// neighbouring bools would still compile.
struct OwnPictureRow {
  OwnPictureMember member;
  bool checksMinSide;
  bool localMediaFolder;
  const char* filePrefix;
  const char* pickLog;
  const char* cropListLog;
  const char* cropLog;
  const char* sizeLog;
  const char* resultLog;
  bool closesOverlayAtEnd;
  bool keepsSheetOpen;
  const char* scene;
  bool reusesAddress;
};

// The pages that take an own picture, one row each.
constexpr OwnPictureRow kOwnPictureRows[] = {
    {OwnPictureMember::talkingHead, true, true, "oral_", "图片: ", "", "crop: ", "图片大小: ",
     "OralCreate logic image ", true, false, "", false},
    {OwnPictureMember::lipSyncTemplate, false, false, "", "图片: ", "", "crop: ", "图片大小: ",
     "AI对口型 image ", false, true, "lips_sync", false},
    {OwnPictureMember::customLipSync, true, false, "", "图片: ", "图片裁剪: ", "crop: ", "图片大小: ",
     "自定义口型 image ", true, false, "lips_sync", true},
    {OwnPictureMember::customDance, true, false, "", "图片: ", "图片裁剪: ", "crop: ", "图片大小: ",
     "自定义跳舞 image ", true, false, "video_dance_pro", true},
    {OwnPictureMember::danceTemplate, false, false, "", "视频舞蹈秀模板 图片: ", "",
     "视频舞蹈秀模板 crop: ", "舞蹈秀模板 图片大小: ", "舞蹈秀模板 image ", false, true, "video_dance",
     false},
    // The video generators name their own result log (the page's prefix).
    {OwnPictureMember::soraGenerator, true, false, "", "图片: ", "", "crop: ", "图片大小: ", "", true, false,
     "sora", false},
    // The style-5 tool uploads each picture itself, as soon as it is added.
    {OwnPictureMember::style5Tool, true, false, "", "图片: ", "", "crop: ", "图片大小: ", "通用样式5 image ", true,
     false, "", false},
};

// A coroutine of its own, not a lambda: its parameters live in its frame, while a lambda's
// captures would be gone if the lambda were destroyed during the wait.
Task<std::optional<bool>> cropSheetAnswer(OwnPictureSettings s, QString ratio, std::optional<QByteArray> jpeg) {
  const bool close = co_await ownpicture::onCropped(std::move(s), std::move(ratio), std::move(jpeg));
  co_return std::optional<bool>(close);
}

// The encoded picture's shorter side is held to the member's minimum where that is larger.
int ownSideLimit(const OwnPictureSettings& s) {
  return s.checksMinSide ? jpegSideLimitFor(s.minSide) : kJpegSideLimit;
}

// The member's file for a picture accepted now.
QString writeOwnPicture(const OwnPictureSettings& s, const QByteArray& jpeg) {
  // With the prefix "oral_" and a clock of 1700000000000 the name is "oral_1700000000000_crop";
  // the milliseconds keep successive pictures apart.
  const QString name = s.filePrefix + QString::number(appClock().wallMs()) + QStringLiteral("_crop");
  SaveFileOptions options;
  options.name = name;
  options.extension = QStringLiteral("jpg");
  if (s.localMediaFolder) options.path = generateLocalFileNameByName(name + QStringLiteral(".jpg"));
  return saveFile(jpeg, options);
}

}  // namespace

// Fills only what the table holds. The ratios, the minimum side and the callbacks keep their
// defaults for the caller to set, and a member without a row gets default settings throughout.
OwnPictureSettings ownPictureSettings(OwnPictureMember member) {
  OwnPictureSettings s;
  for (const OwnPictureRow& row : kOwnPictureRows) {
    if (row.member != member) continue;
    s.member = member;
    s.checksMinSide = row.checksMinSide;
    s.localMediaFolder = row.localMediaFolder;
    s.filePrefix = QString::fromUtf8(row.filePrefix);
    s.pickLog = QString::fromUtf8(row.pickLog);
    s.cropListLog = QString::fromUtf8(row.cropListLog);
    s.cropLog = QString::fromUtf8(row.cropLog);
    s.sizeLog = QString::fromUtf8(row.sizeLog);
    s.resultLog = QString::fromUtf8(row.resultLog);
    s.closesOverlayAtEnd = row.closesOverlayAtEnd;
    s.keepsSheetOpen = row.keepsSheetOpen;
    s.scene = QString::fromUtf8(row.scene);
    s.reusesAddress = row.reusesAddress;
  }
  return s;
}

namespace ownpicture {

Task<> start(OwnPictureSettings s) {
  ImageSource source = ImageSource::gallery;
  if (s.chooseSource) {
    std::optional<ImageSource> chosen = co_await s.chooseSource();
    // Closing the source choice ends the flow here. An empty pick goes on instead, because
    // onPicturePicked logs it and dismisses the busy indicator.
    if (!chosen) co_return;
    source = *chosen;
  }
  std::optional<LocalFile> file = co_await pickImage(source);
  co_await onPicturePicked(std::move(s), std::move(file));
}

Task<> onPicturePicked(OwnPictureSettings s, std::optional<LocalFile> file) {
  log(s.pickLog, file ? file->path() : QStringLiteral("null"));
  if (!file) {
    hooks::dismissBusyIndicator();
    co_return;
  }
  if (!s.cropRatios.isEmpty()) {
    // Dismissed before the sheet opens, since the wait below lasts until the sheet closes.
    hooks::dismissBusyIndicator();
    if (!s.cropListLog.isEmpty()) log(s.cropListLog, s.cropRatios.join(QLatin1Char(',')));
    const QStringList ratios = s.cropRatios;
    CropDoneAction done = [s](QString ratio, std::optional<QByteArray> jpeg) {
      return cropSheetAnswer(s, std::move(ratio), std::move(jpeg));
    };
    co_await mediahooks::showImageCropSheet(*file, std::move(done), pickAnotherImage, ratios, ownSideLimit(s));
  } else {
    std::optional<QImage> picture = co_await decodeImageFile(file->path());
    std::optional<QByteArray> jpeg;
    if (picture && !picture->isNull()) jpeg = co_await compressImage(*picture, 90, ownSideLimit(s));
    if (jpeg) {
      // Not waited for: the indicator goes while the check runs, and a later pick's hand-on wins.
      acceptPicture(s, *jpeg);
    } else {
      log(s.resultLog, "error ", "no picture in ", file->path());
      // Members with closesOverlayAtEnd get this from the last line of the method, so the
      // indicator is dismissed once on this path.
      if (!s.closesOverlayAtEnd) hooks::dismissBusyIndicator();
    }
  }
  if (s.closesOverlayAtEnd) hooks::dismissBusyIndicator();
}

// The answer tells the crop sheet whether to close. It does not depend on acceptPicture's outcome:
// after a picture that was turned down, keepsSheetOpen alone decides.
Task<bool> onCropped(OwnPictureSettings s, QString ratio, std::optional<QByteArray> jpeg) {
  if (jpeg)
    log(s.cropLog, ratio, ", cropFile ", jpeg->size());
  else
    log(s.cropLog, ratio, ", cropFile ", "null");
  // The page learns the ratio even when no picture came with it.
  if (s.onCropRatio) s.onCropRatio(ratio);
  // With no picture the sheet closes, even for a member that otherwise keeps it open.
  if (!jpeg) {
    if (!s.closesOverlayAtEnd) hooks::dismissBusyIndicator();
    co_return true;
  }
  // Waited for, unlike in onPicturePicked, so the sheet gets its answer after the check and the
  // hand-on are over.
  co_await acceptPicture(s, *jpeg);
  co_return !s.keepsSheetOpen;
}

// onPicturePicked starts this without waiting, so it holds its arguments by value and ends
// standard exceptions in the log. Neither caller learns whether the picture was accepted.
Task<> acceptPicture(OwnPictureSettings s, QByteArray jpeg) {
  try {
    // Decoded from the encoded bytes, so the width and height handed on are those of the written
    // file, not of the picture first picked.
    std::optional<QImage> picture = co_await decodeUiImage(jpeg);
    if (!picture || picture->isNull()) {
      log(s.resultLog, "error ", "undecodable picture");
      co_return;
    }
    const int w = picture->width();
    const int h = picture->height();
    // Checked before writing, so a picture that is too small leaves no file behind.
    if (s.checksMinSide && !fitsMinSide(QSize(w, h), s.minSide)) {
      mediahooks::showWarningDialog(minSideWarning(s.minSide));
      co_return;
    }
    const QString path = writeOwnPicture(s, jpeg);
    // A picture without its file would only fail at submit: the page keeps what it had.
    if (path.isEmpty()) {
      log(s.resultLog, "error ", "not saved");
      co_return;
    }
    log(s.sizeLog, fileSizeMb(path), "Mb");
    PickedImage picked;
    picked.image_width = w;
    picked.image_height = h;
    picked.path = path;
    if (s.handOn) {
      co_await s.handOn(picked);
    }
    // Logged after the hand-on, so `picked` reports what the page holds by then.
    log(s.resultLog, (s.picked ? s.picked() : picked).toJson());
  } catch (const std::exception& e) {
    log(s.resultLog, "error ", QString::fromUtf8(e.what()));
  }
}

Task<QString> uploadPicture(OwnPictureSettings s, PickedImage picture) {
  // Comes before the path test: a picture that already has an address needs neither a file nor a
  // second upload.
  if (s.reusesAddress && !picture.image.isEmpty()) co_return picture.image;
  // The page's own crops live in the temporary folder; a path from anywhere else (stored or
  // repeat data) is never read.
  if (!isInsideAppTempDir(picture.path)) {
    log(s.resultLog, "upload refused ", picture.path.left(80));
    mediahooks::showWarningDialog(tr_("aivideo_image_ai_video_upload_error"));
    co_return QString();
  }
  QString address = co_await uploadPictureToScene(s.scene, LocalFile::own(picture.path));
  co_return address;
}

}  // namespace ownpicture

// Three steps, each needing the one before: fetch the signed target, upload the file, have the
// picture checked. A failure at any of them shows one warning and returns an empty text, so a
// caller must test for that.
Task<QString> uploadPictureToScene(QString scene, LocalFile file, UploadProgressFn progress, QString title) {
  const QString type = QStringLiteral("image");
  // The title, in full-width brackets, ends each warning to tell which picture is meant; an empty
  // title adds nothing.
  const QString named = title.isEmpty() ? QString() : QStringLiteral("（") + title + QStringLiteral("）");
  std::optional<PreSignResult> pre = co_await fetchPreSign(PreSignParams(scene, type), file.path());
  if (!pre) {
    mediahooks::showWarningDialog(tr_("aivideo_image_ai_video_upload_error") + named);
    co_return QString();
  }
  const bool uploaded = co_await uploadFile(*pre, file, std::move(progress));
  if (!uploaded) {
    mediahooks::showWarningDialog(tr_("aivideo_image_ai_video_upload_error") + named);
    co_return QString();
  }
  // The check is given the address, not the file, so it can only follow the upload. The address is
  // returned only once the check has passed.
  const bool safe = co_await checkImageSafety(PreSignParams(scene, type), pre->submit_url);
  if (!safe) {
    mediahooks::showWarningDialog(tr_("chat_image_unsafe") + named);
    co_return QString();
  }
  co_return pre->submit_url;
}
