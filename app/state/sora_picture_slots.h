#pragma once
// The picture slots of the picture generators (video effects, the image-to-video tabs): a
// single picture for one-picture mode and a left and right picture for a pair, each with its
// download flag, and the crop ratio the first crop of a pair fixed. Index 1 is the single or
// left picture (image_url / image_size), index 2 the right one (image_url2 / image_size2).

#include <QtCore/QString>

#include "app/core/obs.h"
#include "app/media/picked_image.h"

enum class SoraSlot { single, left, right };

struct SoraPictureSlots {
  Obs<PickedImage> single;
  Obs<bool> singleDownloading{false};
  Obs<PickedImage> left;
  Obs<bool> leftDownloading{false};
  Obs<PickedImage> right;
  Obs<bool> rightDownloading{false};
  QString firstCropRatio;
  // Counts the user's changes per slot: a renew download that finds the count moved on
  // since it started drops its file (the user's choice wins).
  int singleEdits = 0;
  int leftEdits = 0;
  int rightEdits = 0;

  Obs<PickedImage>& picture(SoraSlot slot) {
    return slot == SoraSlot::single ? single : slot == SoraSlot::left ? left : right;
  }
  Obs<bool>& downloading(SoraSlot slot) {
    return slot == SoraSlot::single ? singleDownloading : slot == SoraSlot::left ? leftDownloading : rightDownloading;
  }
  int& edits(SoraSlot slot) { return slot == SoraSlot::single ? singleEdits : slot == SoraSlot::left ? leftEdits : rightEdits; }
  bool pairEmpty() const { return left.get().path.isEmpty() && right.get().path.isEmpty(); }
};

// The post data's picture fields the slots write.
struct SoraSlotAddresses {
  QString* url = nullptr;
  QList<int>* size = nullptr;
  QString* url2 = nullptr;
  QList<int>* size2 = nullptr;
};
