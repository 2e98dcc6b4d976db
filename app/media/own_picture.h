#pragma once
// The one sequence by which the creation pages take a picture of the user's own: pick, crop
// (when the page has crop ratios) or re-encode as JPEG with the shorter side at most 1024,
// refuse a side below the page's minimum, store the JPEG under a time-stamped name, hand a
// PickedImage to the page, and at submit time upload it. The pages differ only in an
// OwnPictureSettings value: one row per page, from ownPictureSettings(member), completed with
// what the page's configuration gives.
//
//   OwnPictureSettings s = ownPictureSettings(OwnPictureMember::customLipSync);
//   s.minSide = state.minSide;
//   s.cropRatios = state.cropRatios;
//   s.handOn = [weak](PickedImage p) -> Task<> { if (auto me = weak.lock()) me->setImage(p); co_return; };
//   ownpicture::start(s);                       // the add-picture tap
//   QString url = co_await ownpicture::uploadPicture(s, state.pickedImage.get());  // at submit
//
// The busy indicator that pickImage puts up is the "loading overlay" here: the template
// pages leave it up for their submission, the others take it down once the pick is handled.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/media/local_file.h"
#include "app/media/permissions.h"
#include "app/media/picked_image.h"
#include "app/media/upload.h"

enum class OwnPictureMember { talkingHead, lipSyncTemplate, customLipSync, customDance, danceTemplate, soraGenerator, style5Tool };

struct OwnPictureSettings {
  OwnPictureMember member = OwnPictureMember::customLipSync;

  // The picture source; nothing means the gallery. A guide sheet that answers nothing ends
  // the pick before the picker opens.
  std::function<Task<std::optional<ImageSource>>()> chooseSource;

  // Refusal below this side (a side equal to it passes); the template pages refuse nothing.
  int minSide = 0;
  bool checksMinSide = true;
  // Empty: no crop sheet, the picture is re-encoded instead.
  QStringList cropRatios;

  // Where the JPEG goes: "<prefix><ms>_crop.jpg" in the image cache, or in the folder of
  // locally prepared media.
  bool localMediaFolder = false;
  QString filePrefix;

  // Log prefixes of the pick, of the ratio list (none when empty), the crop, the size and
  // the result.
  QString pickLog;
  QString cropListLog;
  QString cropLog;
  QString sizeLog;
  QString resultLog;

  // The template pages leave the busy indicator to their submission and keep the crop sheet
  // open after a crop (a successful submission leaves the page).
  bool closesOverlayAtEnd = true;
  bool keepsSheetOpen = false;

  // The upload at submit: its pre-sign scene (empty: the page uploads at pick time on its
  // own) and whether a picture with an address keeps it without an upload.
  QString scene;
  bool reusesAddress = false;

  // Told each crop's ratio before its picture is checked (the pair pages fix their ratio).
  std::function<void(const QString& ratio)> onCropRatio;

  // Given each accepted picture; the sequence waits for it.
  std::function<Task<>(PickedImage)> handOn;
  // The page's picked picture as it stands after the hand-on, for the result log line.
  std::function<PickedImage()> picked;
};

// The fixed settings of a page's row; the page adds its minimum side, crop ratios, source,
// hand-on and picked picture.
OwnPictureSettings ownPictureSettings(OwnPictureMember member);

namespace ownpicture {

// The whole pick: source, pickImage, then onPicturePicked.
Task<> start(OwnPictureSettings s);
// Crops (sheet) or re-encodes the picked file, then accepts it; nothing: the busy indicator
// goes and nothing changes.
Task<> onPicturePicked(OwnPictureSettings s, std::optional<LocalFile> file);
// The crop sheet's done action: true lets the sheet close.
Task<bool> onCropped(OwnPictureSettings s, QString ratio, std::optional<QByteArray> jpeg);
// Checks the side, writes the file, logs and hands on. A picture that cannot be decoded or
// written is logged with the result prefix and "error "; the page stays as it was.
Task<> acceptPicture(OwnPictureSettings s, QByteArray jpeg);
// The submit-time upload of the stored picture: its submit address, or "" after the warning
// that says why. Only a file inside the app's temporary folder is ever uploaded.
Task<QString> uploadPicture(OwnPictureSettings s, PickedImage picture);

}  // namespace ownpicture

// Pre-sign in `scene` (type "image"), PUT and the picture safety check with fresh parameters
// of the same scene: the submit address, or "" after the warning dialog
// (aivideo_image_ai_video_upload_error, chat_image_unsafe), each followed by "（title）" when
// a title is given.
Task<QString> uploadPictureToScene(QString scene, LocalFile file, UploadProgressFn progress = {},
                                   QString title = {});
