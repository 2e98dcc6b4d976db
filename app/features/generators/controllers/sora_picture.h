#pragma once
// The generator pages' picture steps over the one own-picture sequence (pick, crop sheet when
// the configuration names ratios, else decode and JPEG 90, the minimum side, "<ms>_crop.jpg"
// in the cache folder). A slot says where an accepted picture goes; the family's pages have
// one slot, the effects and image pages one per picture, told apart by `index`.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/media/local_file.h"
#include "app/media/own_picture.h"
#include "app/media/picked_image.h"

class SoraGeneratorLogic;

struct SoraPictureSlot {
  int index = 0;
  int minSide = 0;
  QStringList cropRatios;
  QString resultLog;  // "<prefix> image "
  std::function<void(int index, PickedImage)> accept;
  std::function<PickedImage(int index)> current;
};

OwnPictureSettings soraPictureSettings(SoraPictureSlot slot);
// The family page's one slot, read from its controller's state now.
OwnPictureSettings soraPictureSettings(const std::shared_ptr<SoraGeneratorLogic>& logic);

namespace sorapicture {

// The upload cell's tap: the gallery, then onPicturePicked.
Task<> pick(std::shared_ptr<SoraGeneratorLogic> logic);
Task<> onPicturePicked(std::shared_ptr<SoraGeneratorLogic> logic, std::optional<LocalFile> file);
// The crop sheet's answer; no bytes change nothing. True lets the sheet close.
Task<bool> onCropDone(std::shared_ptr<SoraGeneratorLogic> logic, QString ratio, std::optional<QByteArray> jpeg);
Task<> acceptPicture(std::shared_ptr<SoraGeneratorLogic> logic, QByteArray jpeg);
void removePicture(const std::shared_ptr<SoraGeneratorLogic>& logic);

}  // namespace sorapicture
