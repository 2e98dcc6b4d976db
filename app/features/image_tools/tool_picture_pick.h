#pragma once
// The pick of a tool picture that is uploaded at once (the canvas tools' main picture, the
// add page's reference): pickImage, then the crop sheet when the tool offers ratios or a JPEG
// compression otherwise, the smallest-side check, the file saved as "<ms>_crop.jpg" and the
// upload with its checks. Every failure is shown where it happens (the warning dialog).

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "app/core/task.h"
#include "app/media/picked_image.h"

struct ToolPictureRules {
  QString moduleType;  // whose input check the upload runs
  QStringList cropRatios;
  int minImageSide = 0;
  QString logPrefix;
};

struct CanvasToolState;
// The rules a canvas tool picks by: the ratios and the least side its settings gave.
ToolPictureRules canvasPictureRules(const CanvasToolState& state, QString moduleType, QString logPrefix);

struct ToolPictureOutcome {
  std::optional<PickedImage> picture;  // address, file and size once uploaded
  bool uploadFailed = false;           // the upload or its checks refused: the slot is cleared
};

// Takes down the busy indicator the pick put up, whatever happens.
Task<ToolPictureOutcome> pickToolImage(ToolPictureRules rules);
// The check and upload of JPEG bytes already cropped or compressed.
Task<ToolPictureOutcome> checkAndUploadPicture(ToolPictureRules rules, QByteArray jpeg);
